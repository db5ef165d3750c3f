# SPDX-FileCopyrightText: 2026 the vecsum authors
# SPDX-License-Identifier: MIT
# static_pie_links(VAR COMPILER WORK): whether COMPILER links a static-pie,
# tried in the folder WORK: the tests ask the toolchain themselves rather
# than take the build's own probe.
function(static_pie_links var compiler work)
    file(MAKE_DIRECTORY ${work})
    file(WRITE ${work}/probe.cpp "int main() {}\n")
    execute_process(COMMAND ${compiler} -fPIE -static-pie ${work}/probe.cpp -o ${work}/probe
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
        set(${var} ON PARENT_SCOPE)
    else()
        set(${var} OFF PARENT_SCOPE)
    endif()
endfunction()
