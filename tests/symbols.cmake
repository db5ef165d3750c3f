# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# main.cpp calls only what writing the line and reporting a failed write
# need: every undefined symbol of its object is one of those below, and the
# end-of-run check's are all there; a getenv, a setlocale or an fopen is
# not. main takes no parameters, so it cannot read the environment through
# a third one either. A sanitizer's own calls are allowed where the user's
# FLAGS ask for one.
#
# cmake -DREADELF=... -DOBJECT=... -DCXX=... -DSOURCE=... "-DFLAGS=..." -P symbols.cmake

cmake_minimum_required(VERSION 3.25)

# What each symbol is for: GCC and Clang call putchar for printf("\n"), and
# _FORTIFY_SOURCE the _chk forms of printf and fprintf.
set(allowed
    printf __printf_chk putchar        # the line
    fflush ferror fclose stdout        # the end-of-run check of the stream
    fprintf __fprintf_chk stderr       # the one line that reports a failure
    strerror __errno_location          # and its reason
    __vprintf_chk __vfprintf_chk       # the _chk forms as Clang calls them on glibc 2.40 and later
    __stack_chk_fail __stack_chk_guard # the stack protector; the guard is a symbol on aarch64
    __stack_chk_fail_local             # and what i386's position-independent code calls
    _GLOBAL_OFFSET_TABLE_ .TOC.        # the GOT's or TOC's base, which i386, arm and ppc64le code addresses
    __aeabi_unwind_cpp_pr0             # the personality routine that Arm's unwind tables name
)
# Every build calls these: without them a failed write goes unreported.
set(required fflush ferror fclose strerror __errno_location stdout stderr)

execute_process(COMMAND ${READELF} --wide --symbols ${OBJECT}
    OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " UND [^\n]+" undefined "${table}")
list(TRANSFORM undefined REPLACE "^ UND " "")
list(SORT undefined)
set(failures "")
foreach(symbol IN LISTS undefined)
    # A sanitizer's checks call its runtime, Clang 19's ASan finds the
    # globals it guards between its section's __start_ and __stop_ symbols,
    # and UBSan's check of calls through function pointers compares against
    # the C++ ABI's type info.
    if(NOT symbol IN_LIST allowed AND NOT (FLAGS MATCHES "-fsanitize" AND
            symbol MATCHES "^(__(asan|ubsan|lsan|sanitizer)_|__(start|stop)_asan_globals$|_ZTVN10__cxxabiv1)"))
        string(APPEND failures "  main.cpp calls ${symbol}, which writing the line does not need\n")
    endif()
endforeach()
foreach(symbol IN LISTS required)
    if(NOT symbol IN_LIST undefined)
        string(APPEND failures "  main.cpp does not call ${symbol}, which reporting a failed write needs\n")
    endif()
endforeach()

# A main declared first as taking no parameters conflicts with one that
# takes any.
execute_process(COMMAND sh -c "echo 'int main();' | \"$0\" -std=c++17 -fsyntax-only -include /dev/stdin \"$1\""
    ${CXX} ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE error)
if(NOT rc EQUAL 0)
    string(APPEND failures "  main takes parameters, so it could look at its arguments or the environment:\n${error}")
endif()

if(failures)
    message(FATAL_ERROR "main.cpp:\n${failures}")
endif()
list(JOIN undefined " " undefined)
message(STATUS "ok: main takes no parameters, and calls only ${undefined}")
