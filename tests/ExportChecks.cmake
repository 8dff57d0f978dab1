# What the export checks share (included by the scripts that run with cmake -P): reading an
# ELF binary's defined dynamic symbols, and comparing the names a binary exports with the
# expected ones.

# The defined symbols of `binary`'s dynamic symbol table as "<type> <name>" entries.
function(elf_defined_symbols nm binary out)
    execute_process(COMMAND ${nm} -D --defined-only ${binary}
        OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${nm} -D failed on ${binary}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    set(entries "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
            list(APPEND entries "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
        endif()
    endforeach()
    set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# Fails unless `exported` and `expected` hold the same names, in any order.
function(expect_exactly_these_names binary exported expected)
    list(SORT exported)
    list(SORT expected)
    if(NOT exported STREQUAL expected)
        message(FATAL_ERROR "${binary} exports [${exported}], expected [${expected}]")
    endif()
    message(STATUS "${binary} exports exactly: ${exported}")
endfunction()
