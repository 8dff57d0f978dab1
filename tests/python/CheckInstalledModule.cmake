# Installs the build into a scratch prefix and decodes a real capture with the installed
# Python package, from the source folder, as the README shows it: eight I2C records.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -DPYTHON=... -P CheckInstalledModule.cmake
cmake_minimum_required(VERSION 3.25)

include(${SOURCE_DIR}/tests/install/RunChecked.cmake)

set(prefix ${SCRATCH}/prefix)
file(REMOVE_RECURSE ${SCRATCH})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(ENV{PYTHONPATH} ${prefix}/lib/python3/dist-packages)
execute_process(
    COMMAND ${PYTHON} -c "import logicdecoder; print(logicdecoder.decode(\"tests/captures/wii_nunchuk_init.sr\", [\"I2C:SCL=SCL:SDA=SDA\"]).to_pandas()); print(logicdecoder.__file__)"
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message(STATUS "installed module:\n${output}${errors}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed module failed (${status})")
endif()
foreach(expected "START" "ADDRESS_WRITE" "DATA" "STOP" "[8 rows x 13 columns]"
        "${prefix}/lib/python3/dist-packages/logicdecoder/__init__.py")
    string(FIND "${output}" "${expected}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the installed module's output lacks \"${expected}\"")
    endif()
endforeach()
