# Checks that a PE file holds no debug sections (.debug_*), reading objdump -h.
#   cmake -DOBJDUMP=... -DBINARY=... -P CheckNoDebugSections.cmake
execute_process(COMMAND ${OBJDUMP} -h ${BINARY}
    OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h failed on ${BINARY}")
endif()
string(REGEX MATCHALL "\\.debug_[a-z_]+" sections "${dump}")
if(sections)
    message(FATAL_ERROR "${BINARY} holds debug sections: ${sections}")
endif()
