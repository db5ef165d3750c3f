# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# The build's options, and the user's flags against vecsum's, read from the
# command lines that configuring generates. Scratch builds of SOURCE are
# configured all at once, with Unix Makefiles and, where ninja is found, with
# Ninja Multi-Config and every configuration; for each configuration,
# main.cpp's compile line and vecsum's link line are read. What is expected
# comes from README.md, the cache and the tables below, never from
# CMakeLists.txt's decisions:
#   - with no build type the build is Release, with Release's flags;
#   - the options default as README's table says; VECSUM_WERROR puts -Werror
#     on the compile line, and VECSUM_STATIC links with -static-pie where
#     the compiler links one, else with -pie;
#   - where the user's CMAKE_CXX_FLAGS, CMAKE_EXE_LINKER_FLAGS or their
#     _<CONFIG> forms say anything of a protection, vecsum adds nothing for
#     it, in that configuration alone; elsewhere it adds its own, where the
#     compiler has it.
#
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -P options.cmake

cmake_minimum_required(VERSION 3.21...3.28)
include(${CMAKE_CURRENT_LIST_DIR}/words.cmake)

# protection(NAME WHAT PATTERN [compile WORD] [link WORD]): a protection, the
# pattern of every word that says something of it, and what vecsum adds for
# it (HACKING.md's table) where no word does: WORD on main.cpp's compile line
# or on vecsum's link line.
set(protections "")
macro(protection name what pattern)
    list(APPEND protections ${name})
    set(what_${name} "${what}")
    set(pattern_${name} "${pattern}")
    set(adds_${name} ${ARGN})
endmacro()
protection(stack-protector "the stack protector" "^-f(no-)?stack-protector(-[a-z]+)?$"
    compile -fstack-protector-strong)
protection(stack-clash "stack clash protection" "^-f(no-)?stack-clash-protection$"
    compile -fstack-clash-protection)
protection(cf-protection "control-flow protection" "^-f(no-)?cf-protection(=[a-z]+)?$" compile -fcf-protection)
protection(branch-protection "branch protection" "^-mbranch-protection=" compile -mbranch-protection=standard)
protection(relro "RELRO" "^-z(no)?relro$" link -zrelro)
protection(now "BIND_NOW" "^-z(now|lazy)$" link -znow)
protection(noexecstack "the non-executable stack" "^-z(no)?execstack$" link -znoexecstack)
protection(pie "PIE" "^-f(no-)?(pie|PIE)$|^-(no-)?pie$|^-static(-pie)?$" compile -fPIE link -pie)
# Only in the optimised configurations, and only where the compiler sets no
# level of its own.
protection(fortify "_FORTIFY_SOURCE" "_FORTIFY_SOURCE" compile -D_FORTIFY_SOURCE=2)
set(optimised Release RelWithDebInfo MinSizeRel)

# Four sets of the user's spellings, each naming some protections and leaving
# the others to vecsum: "PROTECTION cxx|link SPELLING", cxx going into
# CMAKE_CXX_FLAGS and link into CMAKE_EXE_LINKER_FLAGS, or their forms for
# the set's configuration. "none" names no protection.
set(set1_config Release)
set(set1 "stack-protector cxx -fstack-protector-all" "cf-protection cxx -fcf-protection=branch"
    "branch-protection cxx -mbranch-protection=none" "fortify cxx -D_FORTIFY_SOURCE=1"
    "relro link -Wl,-z,norelro" "pie link -no-pie" "none link -Wl,-z,defs")
set(set2_config Debug)
set(set2 "stack-protector cxx -fstack-protector" "stack-clash cxx -fno-stack-clash-protection"
    "fortify cxx -U_FORTIFY_SOURCE" "pie cxx -fno-pie" "now link -Xlinker -z -Xlinker lazy"
    "noexecstack link -Wl,-zexecstack")
set(set3_config MinSizeRel)
set(set3 "stack-protector cxx -fno-stack-protector" "cf-protection cxx -fcf-protection=none"
    "branch-protection cxx -mbranch-protection=bti" "now link -Wl,-znow" "noexecstack link -z execstack"
    "none link -static-libstdc++")
set(set4_config RelWithDebInfo)
set(set4 "cf-protection cxx -fcf-protection=return" "fortify cxx -D_FORTIFY_SOURCE=3"
    "relro link -Xlinker -znorelro" "pie link -static-pie" "stack-clash cxx -fstack-clash-protection")

# The scratch builds: "NAME single|multi SET all|config [OPTION=VALUE...]".
# SET is none or one of the sets; all puts it into the flags of every
# configuration, config into the forms of the set's configuration alone.
# A single-config build with config has the set's configuration as its
# type, and the next set in the forms of the next set's configuration,
# which must change nothing.
set(builds
    "single-default single none all"
    "single-1 single set1 all VECSUM_WERROR=ON"
    "single-2 single set2 all"
    "single-3 single set3 all VECSUM_STATIC=ON"
    "single-4 single set4 all"
    "single-1-config single set1 config"
    "single-2-config single set2 config"
    "single-3-config single set3 config VECSUM_STATIC=ON"
    "single-4-config single set4 config"
    "multi-default multi none all"
    "multi-1 multi set1 all"
    "multi-2 multi set2 all VECSUM_WERROR=ON"
    "multi-3 multi set3 all VECSUM_STATIC=ON"
    "multi-4 multi set4 all"
    "multi-1-config multi set1 config"
    "multi-2-config multi set2 config"
    "multi-3-config multi set3 config"
    "multi-4-config multi set4 config")
set(every_config Debug Release RelWithDebInfo MinSizeRel)
set(next_set1 set2)
set(next_set2 set3)
set(next_set3 set4)
set(next_set4 set1)

set(work ${WORK}/options)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
set(failures "")
# fail(TEXT): one more failure, said at the end.
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

# What the compiler has: a protection whose compile word it refuses or
# warns of is not vecsum's to add. Its own _FORTIFY_SOURCE, and whether it
# links a static-pie, are asked of it too.
set(applicable "")
foreach(name IN LISTS protections)
    set(words ${adds_${name}})
    list(FILTER words EXCLUDE REGEX "^(compile|link)$")
    set(has ON)
    foreach(word IN LISTS words)
        if(word MATCHES "^-f|^-m")
            execute_process(COMMAND ${COMPILER} ${word} -fsyntax-only -x c++ /dev/null
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
            if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
                set(has OFF)
            endif()
        endif()
    endforeach()
    if(has)
        list(APPEND applicable ${name})
    else()
        message(STATUS "not applicable: ${what_${name}}, which ${COMPILER} does not have")
    endif()
endforeach()
execute_process(COMMAND ${COMPILER} -O2 -dM -E -x c++ /dev/null OUTPUT_VARIABLE macros COMMAND_ERROR_IS_FATAL ANY)
if(macros MATCHES "#define _FORTIFY_SOURCE ")
    set(compiler_fortifies ON)
    message(STATUS "${COMPILER} sets a _FORTIFY_SOURCE level of its own: vecsum adds none")
else()
    set(compiler_fortifies OFF)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/static-pie.cmake)
static_pie_links(static_pie_links ${COMPILER} ${work})
if(NOT static_pie_links)
    message(STATUS "${COMPILER} links no static-pie: VECSUM_STATIC gives -pie")
endif()

# flags_of_set(VAR SET KIND): the spellings of SET's KIND (cxx or link) that
# concern what the compiler has, as one string; and SET's protections in
# VAR_names.
function(flags_of_set var spellings kind)
    set(flags "")
    set(names "")
    foreach(entry IN LISTS ${spellings})
        string(REGEX MATCH "^([^ ]+) ([^ ]+) (.*)$" _ "${entry}")
        if(CMAKE_MATCH_1 STREQUAL "none" OR CMAKE_MATCH_1 IN_LIST applicable)
            list(APPEND names ${CMAKE_MATCH_1})
            if(CMAKE_MATCH_2 STREQUAL kind)
                string(APPEND flags " ${CMAKE_MATCH_3}")
            endif()
        endif()
    endforeach()
    string(STRIP "${flags}" flags)
    set(${var} "${flags}" PARENT_SCOPE)
    set(${var}_names "${names}" PARENT_SCOPE)
endfunction()

# Each build's initial cache, and the configures, all at once: a pipeline
# whose commands write nothing to it.
set(pipeline "")
set(configured "")
foreach(build IN LISTS builds)
    separate_arguments(build UNIX_COMMAND "${build}")
    list(POP_FRONT build name generator spellings where)
    set(cache "")
    foreach(option IN LISTS build)
        string(REPLACE "=" ";" option "${option}")
        list(GET option 0 var)
        list(GET option 1 value)
        string(APPEND cache "set(${var} ${value} CACHE BOOL \"\")\n")
    endforeach()
    if(generator STREQUAL "multi")
        string(APPEND cache "set(CMAKE_CONFIGURATION_TYPES \"${every_config}\" CACHE STRING \"\")\n")
    endif()
    if(NOT spellings STREQUAL "none")
        flags_of_set(cxx ${spellings} cxx)
        flags_of_set(link ${spellings} link)
        if(where STREQUAL "all")
            set(suffix "")
        else()
            string(TOUPPER "_${${spellings}_config}" suffix)
            if(generator STREQUAL "single")
                string(APPEND cache "set(CMAKE_BUILD_TYPE ${${spellings}_config} CACHE STRING \"\")\n")
                set(next ${next_${spellings}})
                flags_of_set(next_cxx ${next} cxx)
                flags_of_set(next_link ${next} link)
                string(TOUPPER "_${${next}_config}" next_suffix)
                string(APPEND cache "set(CMAKE_CXX_FLAGS${next_suffix} [==[${next_cxx}]==] CACHE STRING \"\")\n"
                    "set(CMAKE_EXE_LINKER_FLAGS${next_suffix} [==[${next_link}]==] CACHE STRING \"\")\n")
            endif()
        endif()
        string(APPEND cache "set(CMAKE_CXX_FLAGS${suffix} [==[${cxx}]==] CACHE STRING \"\")\n"
            "set(CMAKE_EXE_LINKER_FLAGS${suffix} [==[${link}]==] CACHE STRING \"\")\n")
    endif()
    if(generator STREQUAL "multi")
        if(NOT DEFINED ninja)
            find_program(ninja ninja)
        endif()
        if(NOT ninja)
            message(STATUS "not checked: ${name}, for ninja is not installed")
            continue()
        endif()
        set(cmake_generator "Ninja Multi-Config" -DCMAKE_MAKE_PROGRAM=${ninja})
    else()
        set(cmake_generator "Unix Makefiles")
    endif()
    file(WRITE ${work}/${name}.cmake "${cache}")
    list(APPEND pipeline COMMAND sh -c "log=$1 && shift && exec \"$@\" > \"$log\" 2>&1" sh ${work}/${name}.log
        ${CMAKE_COMMAND} -C ${work}/${name}.cmake -S ${SOURCE} -B ${work}/${name} -G ${cmake_generator}
        -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF)
    list(APPEND configured "${name} ${generator} ${spellings} ${where} ${build}")
endforeach()
execute_process(${pipeline} RESULTS_VARIABLE statuses)

# cached(VAR BUILD NAME): the value of NAME in BUILD's cache.
function(cached var build name)
    file(STRINGS ${work}/${build}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
    string(REGEX REPLACE "^[^=]*=" "" line "${line}")
    set(${var} "${line}" PARENT_SCOPE)
endfunction()

# The options' defaults, from README's table.
file(READ ${SOURCE}/README.md readme)
foreach(option VECSUM_LIBC VECSUM_STATIC VECSUM_WERROR)
    if(NOT readme MATCHES "\n\\| `${option}` \\| `([^`]*)` \\|")
        message(FATAL_ERROR "README.md's table of options has no default for ${option}")
    endif()
    set(default_${option} ${CMAKE_MATCH_1})
endforeach()

foreach(build status IN ZIP_LISTS configured statuses)
    separate_arguments(build UNIX_COMMAND "${build}")
    list(POP_FRONT build name generator spellings where)
    set(dir ${work}/${name})
    if(NOT status EQUAL 0)
        file(READ ${work}/${name}.log log)
        fail("${name}: configuring failed:\n${log}")
        continue()
    endif()

    foreach(option VECSUM_LIBC VECSUM_STATIC VECSUM_WERROR)
        set(${option} ${default_${option}})
    endforeach()
    foreach(option IN LISTS build)
        string(REPLACE "=" ";" option "${option}")
        list(GET option 0 var)
        list(GET option 1 value)
        set(${var} ${value})
    endforeach()
    if(name MATCHES "-default$")
        foreach(option VECSUM_LIBC VECSUM_STATIC VECSUM_WERROR)
            cached(value ${name} ${option})
            if(NOT value STREQUAL default_${option})
                fail("${name}: ${option} is ${value} in the cache, where README.md says ${default_${option}}")
            endif()
        endforeach()
    endif()

    if(generator STREQUAL "multi")
        set(configs ${every_config})
        if(name MATCHES "-default$")
            cached(default multi-default CMAKE_DEFAULT_BUILD_TYPE)
            if(NOT default STREQUAL "Release")
                fail("${name}: a plain build builds ${default}, not Release")
            endif()
        endif()
    else()
        cached(configs ${name} CMAKE_BUILD_TYPE)
        if(name MATCHES "-default$" AND NOT configs STREQUAL "Release")
            fail("${name}: with no build type, the build is ${configs}, not Release")
        endif()
    endif()

    foreach(config IN LISTS configs)
        string(TOUPPER "${config}" upper)
        # main.cpp's compile line and vecsum's link line.
        if(generator STREQUAL "multi")
            execute_process(COMMAND ${ninja} -C ${dir} -f build-${config}.ninja -t commands ${config}/vecsum
                OUTPUT_VARIABLE commands COMMAND_ERROR_IS_FATAL ANY)
            # A source folder whose name has a space is quoted.
            string(REGEX MATCH "[^\n]* -c [^\n]*main\\.cpp['\"]?\n" compile "${commands}")
            string(REGEX MATCH "[^\n]*main\\.cpp\\.o -o ${config}/vecsum[^\n]*" link "${commands}")
        else()
            file(STRINGS ${dir}/CMakeFiles/vecsum.dir/flags.make compile REGEX "^CXX_(DEFINES|FLAGS) = ")
            string(REGEX REPLACE "(^|;)CXX_[A-Z]+ = " " " compile "${compile}")
            file(READ ${dir}/CMakeFiles/vecsum.dir/link.txt link)
        endif()
        if(compile STREQUAL "" OR link STREQUAL "")
            fail("${name}, ${config}: no compile line of main.cpp or no link line of vecsum found")
            continue()
        endif()
        string(REPLACE "\n" " " compile "${compile} ")
        string(REPLACE "\n" " " link " ${link} ")
        set(where_we_are "${name}, ${config}")

        if(name STREQUAL "single-default")
            cached(release_flags ${name} CMAKE_CXX_FLAGS_RELEASE)
            string(FIND "${compile}" " ${release_flags} " at)
            if(at EQUAL -1)
                fail("${where_we_are}: main.cpp is compiled without Release's flags ${release_flags}: ${compile}")
            endif()
        endif()

        # The user's flags in this configuration, taken off the lines, which
        # must hold them as given; what is left is vecsum's.
        set(named "")
        if(NOT spellings STREQUAL "none" AND (where STREQUAL "all" OR config STREQUAL "${${spellings}_config}"))
            flags_of_set(cxx ${spellings} cxx)
            flags_of_set(link_flags ${spellings} link)
            set(named ${cxx_names})
            set(given "${cxx}" compile "${cxx}" link "${link_flags}" link)
            while(given)
                list(POP_FRONT given flags line)
                if(flags STREQUAL "")
                    continue()
                endif()
                string(FIND "${${line}}" " ${flags} " at)
                if(at EQUAL -1)
                    fail("${where_we_are}: the ${line} line does not hold your flags ${flags}: ${${line}}")
                endif()
                string(REPLACE " ${flags} " " " ${line} "${${line}}")
            endwhile()
        endif()
        words_of(compile_words "${compile}")
        words_of(link_words "${link}")

        if(VECSUM_WERROR AND NOT "-Werror" IN_LIST compile_words)
            fail("${where_we_are}: VECSUM_WERROR is ${VECSUM_WERROR}, and main.cpp is compiled without -Werror")
        elseif(NOT VECSUM_WERROR AND "-Werror" IN_LIST compile_words)
            fail("${where_we_are}: VECSUM_WERROR is ${VECSUM_WERROR}, and main.cpp is compiled with -Werror")
        endif()

        foreach(protection IN LISTS applicable)
            if(protection IN_LIST named)
                foreach(word IN LISTS compile_words link_words)
                    if(word MATCHES "${pattern_${protection}}")
                        fail("${where_we_are}: vecsum adds ${word}, where your flags chose ${what_${protection}}")
                    endif()
                endforeach()
                continue()
            endif()
            set(adds ${adds_${protection}})
            if(protection STREQUAL "pie" AND VECSUM_STATIC AND static_pie_links)
                set(adds compile -fPIE link -static-pie)
            elseif(protection STREQUAL "fortify" AND (compiler_fortifies OR NOT config IN_LIST optimised))
                foreach(word IN LISTS compile_words)
                    if(word MATCHES "${pattern_fortify}")
                        fail("${where_we_are}: vecsum adds ${word}, where it adds no _FORTIFY_SOURCE")
                    endif()
                endforeach()
                continue()
            endif()
            while(adds)
                list(POP_FRONT adds line word)
                if(NOT word IN_LIST ${line}_words)
                    fail("${where_we_are}: the ${line} line lacks vecsum's ${word}, where your flags say nothing of ${what_${protection}}: ${${line}}")
                endif()
            endwhile()
        endforeach()
        message(STATUS "checked: ${where_we_are}")
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "the options and your flags:\n${failures}the builds are left in ${work}")
endif()
file(REMOVE_RECURSE ${work})
