# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# What vecsum does with files and processes, as strace shows it, and that it
# prints the line: in every build it creates or changes no file and starts
# no process, and linked statically it opens and reads none either. Its own
# execve, and where it is linked dynamically its loader's reads of the
# libraries, are the only calls that may name a file.
#
# cmake -DSTRACE=... -DEXE=... -DSTATIC=ON|OFF -DEXPECTED_LINE=... -P syscalls.cmake

cmake_minimum_required(VERSION 3.25)
if(NOT STRACE)
    message(FATAL_ERROR "this test needs strace")
endif()
set(calls %file %process read readv pread64 preadv preadv2 truncate ftruncate fchmod fchown fallocate
    fsetxattr fremovexattr bind)
list(JOIN calls "," calls)
execute_process(COMMAND ${STRACE} -f -qq -e trace=${calls} ${EXE} INPUT_FILE /dev/null
    OUTPUT_VARIABLE out ERROR_VARIABLE calls RESULT_VARIABLE rc)
file(READ ${EXPECTED_LINE} line)
if(NOT rc EQUAL 0 OR NOT out STREQUAL line)
    message(FATAL_ERROR "under strace, ${EXE} ends with ${rc} and prints [${out}]")
endif()
string(REGEX REPLACE "^execve\\([^\n]*\n" "" calls "${calls}")
string(REGEX REPLACE "(^|\n)exit_group\\([^\n]*" "" calls "${calls}")
if(NOT STATIC)
    string(REGEX REPLACE "(^|\n)(access|(new)?fstatat|statx|read|pread64)\\([^\n]*" "" calls "${calls}")
    string(REGEX REPLACE "(^|\n)openat\\(AT_FDCWD, \"[^\"]*\", O_RDONLY(\\|O_CLOEXEC)?\\)[^\n]*" "" calls "${calls}")
endif()
string(STRIP "${calls}" calls)
if(calls)
    message(FATAL_ERROR "${EXE} makes these calls, of files or processes:\n${calls}")
endif()
message(STATUS "ok: ${EXE} prints the line, and opens no file but to read its libraries, if any")
