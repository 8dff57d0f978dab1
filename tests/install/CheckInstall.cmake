# Installs the build into a scratch prefix, then builds the C consumer against it twice,
# with find_package and with pkg-config, runs both, and runs the installed logic-decode.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -DGENERATOR=... -DC_COMPILER=...
#         -DPKG_CONFIG=... -DLIBDIR=lib [-DC_FLAGS=...] [-DCAPTURE=...] -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/RunChecked.cmake)

set(prefix ${SCRATCH}/prefix)
file(REMOVE_RECURSE ${SCRATCH})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The files a user relies on.
foreach(file
        bin/Test bin/logic-decode
        ${LIBDIR}/libDLL.so ${LIBDIR}/libDLL.so.1 ${LIBDIR}/libDLL.so.1.0.0
        include/LogicDecoder/DecoderLibrary.h include/LogicDecoder/CaptureRecords.h
        include/LogicDecoder/DecoderLibraryVersion.h
        ${LIBDIR}/cmake/LogicDecoder/LogicDecoderConfig.cmake
        ${LIBDIR}/cmake/LogicDecoder/LogicDecoderConfigVersion.cmake
        ${LIBDIR}/pkgconfig/LogicDecoder.pc)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# find_package from the prefix.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${SCRATCH}/package -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${SCRATCH}/package)
run(${SCRATCH}/package/Consumer)
message(STATUS "find_package consumer: ${run_output}")

# pkg-config from the prefix: the flags it gives and nothing else.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs LogicDecoder)
separate_arguments(pkg_flags UNIX_COMMAND "${run_output}")
run(${PKG_CONFIG} --variable=libdir LogicDecoder)
string(STRIP "${run_output}" libdir)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${c_flags}
    ${SOURCE_DIR}/tests/consumer/Consumer.c -o ${SCRATCH}/pkg-consumer ${pkg_flags}
    -Wl,-rpath,${libdir})
run(${SCRATCH}/pkg-consumer)
message(STATUS "pkg-config consumer: ${run_output}")

# The installed programs find the library beside themselves, with nothing on the path.
unset(ENV{LD_LIBRARY_PATH})
run(${prefix}/bin/logic-decode --list)
if(CAPTURE)
    run(${prefix}/bin/logic-decode ${CAPTURE} -P UART:2=TX:3=9600 --format csv)
    string(FIND "${run_output}" "1,1,1,1,48,54,652" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "installed logic-decode: unexpected output\n${run_output}")
    endif()
endif()
