# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# A version that NEWS has no entry for stops configuring, with an error that
# names NEWS and the version: a copy of the sources whose project() gives a
# version of its own is configured.
#
# cmake -DSOURCE=... -DWORK=... -DCOMPILER=... -P news.cmake

cmake_minimum_required(VERSION 3.21...3.28)

set(work ${WORK}/news)
set(version 999.0.0)
file(REMOVE_RECURSE ${work})
file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/main.cpp ${SOURCE}/LICENSE ${SOURCE}/README.md
    ${SOURCE}/NEWS ${SOURCE}/cmake ${SOURCE}/doc ${SOURCE}/packaging DESTINATION ${work}/source)
file(READ ${work}/source/NEWS news)
if(news MATCHES "vecsum ${version} ")
    message(FATAL_ERROR "NEWS has an entry for ${version}: this test needs a version without one")
endif()
file(READ ${work}/source/CMakeLists.txt lists)
string(REGEX REPLACE "project\\(vecsum VERSION [^ )]+" "project(vecsum VERSION ${version}" changed "${lists}")
if(changed STREQUAL lists)
    message(FATAL_ERROR "CMakeLists.txt has no project(vecsum VERSION ...) to change")
endif()
file(WRITE ${work}/source/CMakeLists.txt "${changed}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${work}/source -B ${work}/build -DCMAKE_CXX_COMPILER=${COMPILER}
    -DBUILD_TESTING=OFF RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The first error, its lines joined.
string(REGEX MATCH "CMake Error[^\n]*\n(([^\n]+\n)*)" error "${err}")
string(REGEX REPLACE "[ \n]+" " " error "${CMAKE_MATCH_1}")
string(REGEX REPLACE " Call Stack .*" "" error "${error}")
string(FIND "${error}" "NEWS" names_news)
string(FIND "${error}" "${version}" names_version)
if(rc EQUAL 0)
    message(FATAL_ERROR "version ${version}, which NEWS has no entry for, configured:\n${err}")
elseif(names_news EQUAL -1 OR names_version EQUAL -1)
    message(FATAL_ERROR "configuring version ${version} failed, but its first error names not NEWS and the version:\n${err}")
endif()
message(STATUS "ok: configuring ${version} stops:${error}")
file(REMOVE_RECURSE ${work})
