# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# main.cpp's object calls only what writing the line and reporting a failed
# write need (not a getenv, a setlocale or an fopen), and main takes no
# parameters, so it cannot read the environment through a third one either.

cmake_minimum_required(VERSION 3.25)
# Without the required ones a failed write goes unreported. GCC and Clang
# call putchar for printf("\n"), _FORTIFY_SOURCE the _chk forms (Clang on
# glibc 2.40 and later the __v ones); the stack protector's guard is a
# symbol on aarch64, and i386 calls __stack_chk_fail_local; i386, arm and
# ppc64le code addresses the GOT's or TOC's base, and Arm's unwind tables
# name a personality routine.
set(required fflush ferror fclose strerror __errno_location stdout stderr)
set(allowed ${required} printf __printf_chk putchar fprintf __fprintf_chk __vprintf_chk __vfprintf_chk
    __stack_chk_fail __stack_chk_guard __stack_chk_fail_local _GLOBAL_OFFSET_TABLE_ .TOC. __aeabi_unwind_cpp_pr0)
# A sanitizer's checks call its runtime, Clang 19's ASan finds the globals
# it guards between its section's __start_ and __stop_ symbols, and UBSan's
# check of calls through function pointers compares the C++ ABI's type info.
set(sanitizer "^(__(asan|ubsan|lsan|sanitizer)_|__(start|stop)_asan_globals$|_ZTVN10__cxxabiv1)")

execute_process(COMMAND ${READELF} --wide --symbols ${OBJECT} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " UND [^\n]+" undefined "${table}")
list(TRANSFORM undefined REPLACE "^ UND " "")
set(missing ${required})
list(REMOVE_ITEM missing ${undefined})
list(REMOVE_ITEM undefined ${allowed})
if(FLAGS MATCHES "-fsanitize")
    list(FILTER undefined EXCLUDE REGEX "${sanitizer}")
endif()
if(undefined OR missing)
    message(FATAL_ERROR "main.cpp calls [${undefined}], which writing the line does not need, "
        "or does not call [${missing}], which reporting a failed write needs")
endif()
# A main declared first as taking no parameters conflicts with one that
# takes any.
execute_process(COMMAND sh -c "echo 'int main();' | \"$0\" -std=c++17 -fsyntax-only -include /dev/stdin \"$1\""
    ${CXX} ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE error)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "main takes parameters, so it could look at its arguments or the environment:\n${error}")
endif()
