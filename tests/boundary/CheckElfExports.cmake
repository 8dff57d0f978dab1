# Checks that an ELF shared library defines exactly the expected names in its dynamic symbol
# table, as the Windows DLL's export table is checked (tests/windows): no other function and
# no data of its own can be linked against.
#   cmake -DNM=... -DBINARY=... -DEXPECTED="name;name;..." -P CheckElfExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${BINARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} -D failed on ${BINARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
        list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT exported)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "${BINARY} defines [${exported}], expected [${expected}]")
endif()
message(STATUS "${BINARY} defines exactly: ${exported}")
