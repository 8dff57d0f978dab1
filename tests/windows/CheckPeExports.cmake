# Checks that a Windows program or DLL exports exactly the expected names, undecorated:
# reads the export name table that objdump -p prints for a PE file.
#   cmake -DOBJDUMP=... -DBINARY=... -DEXPECTED="name;name;..." -P CheckPeExports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../ExportChecks.cmake)
execute_process(COMMAND ${OBJDUMP} -p ${BINARY}
    OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${BINARY}")
endif()

# The table starts at "[Ordinal/Name Pointer] Table" with one "[ n] name" line per export
# and ends at the next blank line.
string(REPLACE "\n" ";" lines "${dump}")
set(in_table FALSE)
set(exported "")
foreach(line IN LISTS lines)
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
        set(in_table TRUE)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
        list(APPEND exported "${CMAKE_MATCH_1}")
    elseif(in_table)
        break()
    endif()
endforeach()

expect_exactly_these_names(${BINARY} "${exported}" "${EXPECTED}")
