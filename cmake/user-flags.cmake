# The user's own flags win over vecsum's: for each protection, vecsum adds
# its option only in the configurations whose user flags say nothing of it.
# The user's flags are CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, each with
# its _<CONFIG> form. tests/hardening.cmake reads them on its own, to know
# which protections the user turned off.

# vecsum_user_flags(VAR CONFIG): the user's flags for CONFIG ("" for none),
# one space between words and one around them all, and the linker's words
# spelt one way: -Wl,-z,now, -Wl,-znow and -Xlinker -z -Xlinker now are all
# -znow.
function(vecsum_user_flags var config)
    set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
    if(NOT config STREQUAL "")
        string(TOUPPER "${config}" config)
        string(APPEND flags " ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_EXE_LINKER_FLAGS_${config}}")
    endif()
    string(REGEX REPLACE "[ \t\n]+" " " flags " ${flags} ")
    string(REPLACE " -Xlinker " " -Wl," flags "${flags}")
    string(REPLACE "," " " flags "${flags}")
    string(REPLACE " -Wl " " " flags "${flags}")
    string(REPLACE " -Wl " " " flags "${flags}")
    string(REGEX REPLACE " -z ([^ ]+)" " -z\\1" flags "${flags}")
    set(${var} "${flags}" PARENT_SCOPE)
endfunction()

# vecsum_unless_user_chose(VAR PATTERN VALUE): VAR is VALUE in each
# configuration whose user flags PATTERN does not match, and empty in the
# others; with a multi-config generator, as a generator expression.
function(vecsum_unless_user_chose var pattern value)
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(NOT multi_config)
        vecsum_user_flags(flags "${CMAKE_BUILD_TYPE}")
        if(flags MATCHES "${pattern}")
            set(${var} "" PARENT_SCOPE)
        else()
            set(${var} "${value}" PARENT_SCOPE)
        endif()
        return()
    endif()
    set(chosen "")
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
        vecsum_user_flags(flags "${config}")
        if(flags MATCHES "${pattern}")
            list(APPEND chosen "${config}")
        endif()
    endforeach()
    if(chosen)
        list(JOIN chosen "," chosen)
        set(${var} "$<$<NOT:$<CONFIG:${chosen}>>:${value}>" PARENT_SCOPE)
    else()
        set(${var} "${value}" PARENT_SCOPE)
    endif()
endfunction()
