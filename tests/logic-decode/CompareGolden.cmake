# Runs logic-decode on one input with one set-up and compares its `--format csv` output with
# the golden records; a difference names the first line that differs, with both texts, and
# the line counts. Line breaks are compared without "\r" (the Windows build writes "\r\n").
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DINPUT=... "-DARGUMENTS=-P ..." -DGOLDEN=...
#         -P CompareGolden.cmake
cmake_minimum_required(VERSION 3.25)

separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${INPUT} ${arguments} --format csv
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "logic-decode ${INPUT} ${ARGUMENTS} ended with ${status}:\n${errors}")
endif()
file(READ ${GOLDEN} expected)
string(REPLACE "\r" "" output "${output}")
if(output STREQUAL expected)
    return()
endif()

# The first line that differs, found without turning the texts into lists (a value may hold
# a semicolon).
function(count_lines text result)
    string(REGEX MATCHALL "\n" breaks "${text}")
    list(LENGTH breaks count)
    set(${result} ${count} PARENT_SCOPE)
endfunction()
count_lines("${expected}" expectedLines)
count_lines("${output}" outputLines)
set(line 1)
while(TRUE)
    string(FIND "${output}" "\n" outputEnd)
    string(FIND "${expected}" "\n" expectedEnd)
    string(SUBSTRING "${output}" 0 ${outputEnd} outputLine)
    string(SUBSTRING "${expected}" 0 ${expectedEnd} expectedLine)
    if(NOT outputLine STREQUAL expectedLine OR outputEnd EQUAL -1 OR expectedEnd EQUAL -1)
        break()
    endif()
    math(EXPR outputEnd "${outputEnd} + 1")
    math(EXPR expectedEnd "${expectedEnd} + 1")
    string(SUBSTRING "${output}" ${outputEnd} -1 output)
    string(SUBSTRING "${expected}" ${expectedEnd} -1 expected)
    math(EXPR line "${line} + 1")
endwhile()
message(FATAL_ERROR "logic-decode ${INPUT} ${ARGUMENTS} differs from ${GOLDEN} at line "
    "${line}:\n  expected: ${expectedLine}\n  printed:  ${outputLine}\n"
    "(${expectedLines} lines expected, ${outputLines} printed; "
    "scripts/update-golden.sh rewrites the golden records after a deliberate change)")
