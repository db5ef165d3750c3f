# main.cpp asks for no environment variable: its object names none of the
# C library's ways to read the environment. (The C library's start-up still
# walks it before main; bench/README.md shows what that costs.)
#
# cmake -DREADELF=... -DOBJECT=... -P environment.cmake

cmake_minimum_required(VERSION 3.21...3.28)

execute_process(COMMAND ${READELF} --wide --symbols ${OBJECT} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " UND (getenv|secure_getenv|__libc_secure_getenv|environ|__environ|_environ)\n" found
    "${symbols}")
if(found)
    string(REGEX REPLACE " UND |\n" " " found "${found}")
    message(FATAL_ERROR "main.cpp's object reads the environment:${found}")
endif()
message(STATUS "ok: main.cpp's object names no getenv, secure_getenv or environ")
