# Read by cpack once for each package it makes (CPACK_PROJECT_CONFIG_FILE):
# what each one holds, and the time in it.

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_VECSUM_SOURCE_DATE_EPOCH})
endif()

set(build ${CPACK_VECSUM_BINARY_DIR})
if(CPACK_INSTALLED_DIRECTORIES)
    # The source tarball: exactly the files that git tracks, with the modes
    # that it records, where the tree is a checkout.
    find_program(git git)
    if(git)
        execute_process(COMMAND ${git} ls-files --stage WORKING_DIRECTORY ${CPACK_VECSUM_SOURCE_DIR}
            OUTPUT_VARIABLE tracked RESULT_VARIABLE rc ERROR_QUIET)
    endif()
    if(git AND rc EQUAL 0)
        set(stage ${build}/source-tree)
        file(REMOVE_RECURSE ${stage})
        string(REGEX REPLACE "\n$" "" tracked "${tracked}")
        string(REPLACE "\n" ";" tracked "${tracked}")
        foreach(entry IN LISTS tracked)
            if(NOT entry MATCHES "^(100644|100755) [0-9a-f]+ 0\t(.+)$")
                message(FATAL_ERROR "vecsum: cannot package the tracked file: ${entry}")
            endif()
            set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
            if(CMAKE_MATCH_1 STREQUAL "100755")
                list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
            endif()
            get_filename_component(folder ${stage}/${CMAKE_MATCH_2} DIRECTORY)
            file(COPY ${CPACK_VECSUM_SOURCE_DIR}/${CMAKE_MATCH_2} DESTINATION ${folder}
                FILE_PERMISSIONS ${permissions})
        endforeach()
        file(GLOB_RECURSE folders LIST_DIRECTORIES true ${stage}/*)
        foreach(folder IN LISTS folders ITEMS ${stage})
            if(IS_DIRECTORY ${folder})
                file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
            endif()
        endforeach()
        set(CPACK_INSTALLED_DIRECTORIES ${stage} /)
        set(CPACK_IGNORE_FILES "")
    else()
        # Not a checkout: the tree less the build and release folders.
        string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" top "${CPACK_VECSUM_SOURCE_DIR}")
        set(CPACK_IGNORE_FILES "^${top}/\\.git/" "^${top}/build[^/]*/" "^${top}/release/")
    endif()
elseif(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_INSTALL_CMAKE_PROJECTS ${build} vecsum runtime / ${build} vecsum debian /)
else()
    set(CPACK_INSTALL_CMAKE_PROJECTS
        ${build} vecsum runtime / ${build} vecsum manual / ${build} vecsum docs /)
endif()
