# The README and the manual page show the line that vecsum prints, as
# tests/expected-line holds it: the line itself and its bytes in hexadecimal.
#
# cmake -DEXPECTED_LINE=... -DREADME=... -DMANUAL_SOURCE=... -P docs.cmake

cmake_minimum_required(VERSION 3.21...3.28)

file(READ ${EXPECTED_LINE} line)
file(READ ${EXPECTED_LINE} bytes HEX)
string(TOUPPER "${bytes}" bytes)
string(REGEX REPLACE "(..)" "\\1 " hex "${bytes}")
string(STRIP "${hex}" hex)
# The page's roff keeps a trailing space as "\ ".
string(REGEX REPLACE " \n$" "\\\\ \n" roff_line "${line}")

set(failures "")
# shows(WHERE FILE TEXT): FILE, shown as WHERE, holds TEXT.
function(shows where file text)
    file(READ ${file} content)
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
        string(REPLACE "\n" "\\n" text "${text}")
        set(failures "${failures}  ${where} does not show: ${text}\n" PARENT_SCOPE)
    endif()
endfunction()
shows(README.md ${README} "\n```\n${line}```\n")
shows(README.md ${README} "`${hex}`")
shows("the manual page" ${MANUAL_SOURCE} "\n.EX\n${roff_line}.EE\n")
shows("the manual page" ${MANUAL_SOURCE} "\n${hex}\n")
if(failures)
    message(FATAL_ERROR "the documents differ from tests/expected-line:\n${failures}")
endif()
message(STATUS "ok: README.md and the manual page show the line and its bytes: ${hex}")
