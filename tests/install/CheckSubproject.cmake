# Builds the C consumer with this source tree included by add_subdirectory, runs its tests,
# and checks that the consumer's test list holds its own tests only.
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         [-DC_FLAGS=...] -P CheckSubproject.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/RunChecked.cmake)

file(REMOVE_RECURSE ${SCRATCH})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${SCRATCH} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
    -DLOGIC_DECODER_SOURCE_DIR=${SOURCE_DIR})
run(${CMAKE_COMMAND} --build ${SCRATCH} -j 4)
run(${CMAKE_CTEST_COMMAND} --test-dir ${SCRATCH} --output-on-failure)
run(${CMAKE_CTEST_COMMAND} --test-dir ${SCRATCH} -N)
if(NOT run_output MATCHES "Total Tests: 2\n")
    message(FATAL_ERROR "the consumer's test list holds more than its own two tests:\n${run_output}")
endif()
