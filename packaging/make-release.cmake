# Makes the release artifacts of a built tree and, unless the release is
# for x86-64 alone, of an aarch64 tree that it builds and tests; checks them;
# and puts them in release/. Every archive has its members in name order,
# owned by root (0/0), folders 0755 and files 0644 or 0755, and every time
# EPOCH, so that the same sources give the same bytes whatever the file
# system, user, umask or folder.
#
# cmake -DSETTINGS=... -DCONFIG=... -P make-release.cmake
# SETTINGS is the script that packaging/CMakeLists.txt writes.

cmake_minimum_required(VERSION 3.21...3.28)
include(${SETTINGS})

# run(COMMAND...): runs it, and stops the release where it fails.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "vecsum: ${command}: ${rc}")
    endif()
endfunction()

foreach(tool tar gzip dpkg-deb chmod touch bash)
    find_program(found_${tool} ${tool} NO_CACHE)
    if(NOT found_${tool})
        message(FATAL_ERROR "vecsum: the release needs ${tool}")
    endif()
endforeach()
if(NOT STATIC)
    message(FATAL_ERROR "vecsum: a release is made from a static-pie build, and this build is dynamic")
endif()
if(DEB_ARCHITECTURE STREQUAL "")
    message(FATAL_ERROR "vecsum: no Debian architecture is known for ${TRIPLE}")
endif()

# The time was chosen when the build was configured: a SOURCE_DATE_EPOCH
# set or changed since would date the release otherwise than asked.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "${CALLER_EPOCH}")
    message(FATAL_ERROR "vecsum: SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", and was \"${CALLER_EPOCH}\" "
        "when ${BUILD} was configured: configure it again")
endif()

# Nothing from the caller's environment changes what tar and gzip write.
unset(ENV{TAR_OPTIONS})
unset(ENV{GZIP})
unset(ENV{DESTDIR})
set(ENV{LC_ALL} C)
# dpkg-deb's times, and those of string(TIMESTAMP).
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})

set(stage ${BUILD}/release-stage)
set(out ${stage}/artifacts)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${out})

# tarball(FOLDER TOP NAME): FOLDER/TOP as out/NAME.
function(tarball folder top name)
    execute_process(
        COMMAND tar --create --file=- --directory=${folder} --sort=name --format=gnu
            --owner=root:0 --group=root:0 --mode=a+rX,u+w,go-w --mtime=@${EPOCH} ${top}
        COMMAND gzip -9n
        OUTPUT_FILE ${out}/${name} RESULTS_VARIABLE codes)
    if(NOT codes STREQUAL "0;0")
        message(FATAL_ERROR "vecsum: tar or gzip failed making ${name}: ${codes}")
    endif()
endfunction()

# install_into(BUILD CONFIG PREFIX ARGS...): BUILD's install, stripped with
# its own strip, under PREFIX.
function(install_into build config prefix)
    run(${CMAKE_COMMAND} --install ${build} --config ${config} --prefix ${prefix} --strip ${ARGN})
endfunction()

# binary_tarball(BUILD CONFIG TRIPLE): what `cmake --install` installs of
# BUILD, in one folder, into out/.
function(binary_tarball build config triple)
    set(binary vecsum-${VERSION}-${triple})
    install_into(${build} ${config} ${stage}/${binary}/${binary})
    tarball(${stage}/${binary} ${binary} ${binary}.tar.gz)
    set(artifacts ${artifacts} ${binary}.tar.gz PARENT_SCOPE)
endfunction()

# debian_package(BUILD CONFIG DEB-ARCHITECTURE): the executable and the
# manual page of BUILD, with Debian's own files in place of the README and
# LICENSE, into out/.
function(debian_package build config deb_architecture)
    set(deb vecsum_${VERSION}_${deb_architecture}.deb)
    set(root ${stage}/deb-${deb_architecture})
    install_into(${build} ${config} ${root}/usr --component runtime)
    install_into(${build} ${config} ${root}/usr --component manual)
    run(gzip -9n ${root}/usr/share/man/man1/vecsum.1)
    set(doc ${root}/usr/share/doc/vecsum)
    file(READ ${SOURCE}/LICENSE licence)
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${licence}")
    string(STRIP "${licence}" licence)
    string(REPLACE "\n\n" "\n.\n" licence "${licence}")
    string(REPLACE "\n" "\n " licence "${licence}")
    file(WRITE ${doc}/copyright
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: vecsum\n\n"
        "Files: *\n"
        "Copyright: ${CMAKE_MATCH_1}\n"
        "License: Expat\n"
        " ${licence}\n")
    file(WRITE ${doc}/changelog
        "vecsum (${VERSION}) unstable; urgency=medium\n\n"
        "${NEWS_ENTRY}\n\n"
        " -- ${MAINTAINER}  ${CHANGELOG_TIME}\n")
    run(gzip -9n ${doc}/changelog)
    configure_file(${SOURCE}/packaging/lintian-overrides ${root}/usr/share/lintian/overrides/vecsum COPYONLY)
    # dpkg-deb takes each file's mode from the tree, and moves only later times
    # back to SOURCE_DATE_EPOCH.
    run(chmod -R u=rwX,go=rX ${root})
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
    list(SORT files)
    set(kib 0)
    set(md5sums "")
    foreach(file IN LISTS files)
        file(SIZE ${root}/${file} size)
        math(EXPR kib "${kib} + (${size} + 1023) / 1024")
        file(MD5 ${root}/${file} md5)
        string(APPEND md5sums "${md5}  ${file}\n")
    endforeach()
    file(GLOB_RECURSE folders LIST_DIRECTORIES true ${root}/*)
    foreach(folder IN LISTS folders)
        if(IS_DIRECTORY ${folder})
            math(EXPR kib "${kib} + 1")
        endif()
    endforeach()
    string(REPLACE "\n\n" "\n.\n" description "${DESCRIPTION}")
    string(REPLACE "\n" "\n " description "${description}")
    file(WRITE ${root}/DEBIAN/control
        "Package: vecsum\n"
        "Version: ${VERSION}\n"
        "Architecture: ${deb_architecture}\n"
        "Maintainer: ${MAINTAINER}\n"
        "Installed-Size: ${kib}\n"
        "Section: utils\n"
        "Priority: optional\n"
        "Description: ${SUMMARY}\n"
        " ${description}\n")
    file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")
    run(chmod -R u=rwX,go=rX ${root}/DEBIAN)
    run(find ${root} -exec touch --no-dereference --date=@${EPOCH} {} +)
    run(dpkg-deb --root-owner-group -Zxz -z6 --threads-max=1 --build ${root} ${out}/${deb})
    set(artifacts ${artifacts} ${deb} PARENT_SCOPE)
endfunction()

# The source tarball: the files of vecsum's own git checkout, or, in a tree
# that is not one, the files that the MANIFEST of its source tarball lists.
# MANIFEST is written into every source tarball, so that a tree unpacked from
# one packs into the same bytes. They are listed first, so that a tree that
# cannot be released stops before anything is built.
set(source vecsum-${VERSION})
find_program(git git NO_CACHE)
set(checkout OFF)
if(git)
    execute_process(COMMAND ${git} -C ${SOURCE} rev-parse --show-toplevel
        RESULT_VARIABLE rc OUTPUT_VARIABLE top ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH ${SOURCE} real_source)
    if(rc EQUAL 0 AND top STREQUAL real_source)
        set(checkout ON)
    elseif(NOT rc EQUAL 0 AND NOT error MATCHES "not a git repository")
        string(STRIP "${error}" error)
        message(FATAL_ERROR "vecsum: git cannot read ${SOURCE}: ${error}")
    endif()
elseif(EXISTS ${SOURCE}/.git)
    message(FATAL_ERROR "vecsum: ${SOURCE} is a git checkout: the release needs git")
endif()
if(checkout)
    execute_process(COMMAND ${git} -C ${SOURCE} status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
    if(NOT changes STREQUAL "" AND NOT DIRTY)
        message(FATAL_ERROR "vecsum: uncommitted changes; commit them or set VECSUM_RELEASE_DIRTY=ON")
    endif()
    execute_process(COMMAND ${git} -C ${SOURCE} -c core.quotePath=off ls-files
        OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
elseif(EXISTS ${SOURCE}/MANIFEST)
    file(READ ${SOURCE}/MANIFEST listed)
else()
    message(FATAL_ERROR "vecsum: no git checkout of vecsum's own and no MANIFEST in ${SOURCE}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")
list(APPEND listed MANIFEST)
list(REMOVE_DUPLICATES listed)
list(SORT listed)

# The aarch64 release: its own tree, configured with the checked-in
# toolchain file, built and tested under qemu before anything is packed.
if(AARCH64)
    # What it needs, by the one table of commands and their packages.
    execute_process(COMMAND bash ${SOURCE}/.ci/install-packages --check aarch64-linux-gnu-g++ qemu-aarch64
            /usr/lib/aarch64-linux-musl/rcrt1.o
        RESULT_VARIABLE rc OUTPUT_VARIABLE missing OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "vecsum: aarch64 ${missing}")
    endif()
    run(${CTEST_COMMAND} --build-and-test ${SOURCE} ${AARCH64_BUILD} --build-generator ${GENERATOR}
        --build-config Release --build-options -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchains/aarch64-linux.cmake
        -DVECSUM_LIBC=musl -DCMAKE_BUILD_TYPE=Release --test-command ${CTEST_COMMAND} -C Release --output-on-failure)
    # ctest shows no output of a skipped test: its reason is said here.
    file(STRINGS ${AARCH64_BUILD}/Testing/Temporary/LastTest.log skips REGEX "^skipped - ")
    foreach(skip IN LISTS skips)
        message(STATUS "vecsum: aarch64 under qemu: ${skip}")
    endforeach()
endif()

set(artifacts "")
binary_tarball(${BUILD} ${CONFIG} ${TRIPLE})
debian_package(${BUILD} ${CONFIG} ${DEB_ARCHITECTURE})
if(AARCH64)
    binary_tarball(${AARCH64_BUILD} Release aarch64-linux-musl)
    debian_package(${AARCH64_BUILD} Release arm64)
endif()

set(manifest "")
foreach(file IN LISTS listed)
    string(APPEND manifest "${file}\n")
    if(NOT file STREQUAL "MANIFEST")
        get_filename_component(folder ${stage}/source/${source}/${file} DIRECTORY)
        file(COPY ${SOURCE}/${file} DESTINATION ${folder})
    endif()
endforeach()
file(WRITE ${stage}/source/${source}/MANIFEST "${manifest}")
tarball(${stage}/source ${source} ${source}.tar.gz)

list(APPEND artifacts ${source}.tar.gz)

foreach(artifact IN LISTS artifacts)
    file(SHA256 ${out}/${artifact} sum)
    file(WRITE ${out}/${artifact}.sha256 "${sum}  ${artifact}\n")
endforeach()

# check-packages takes the time from the caller's SOURCE_DATE_EPOCH or from
# NEWS, never from this script's.
if(CALLER_EPOCH STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
else()
    set(ENV{SOURCE_DATE_EPOCH} "${CALLER_EPOCH}")
endif()
run(bash ${SOURCE}/packaging/check-packages ${out} ${BUILD})
file(REMOVE_RECURSE ${RELEASE})
file(COPY ${out}/ DESTINATION ${RELEASE})
message(STATUS "vecsum: the release is in ${RELEASE}")
