# Install rules: the library, its public headers in one folder, the programs, a CMake
# package (find_package(LogicDecoder) gives LogicDecoder::DLL) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(LOGIC_DECODER_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/LogicDecoder CACHE STRING
    "Where the CMake package files are installed, relative to the prefix")
set(public_header_dir ${CMAKE_INSTALL_INCLUDEDIR}/LogicDecoder)

# Installed programs find the library relative to themselves, wherever the prefix is moved.
if(APPLE)
    set(program_rpath "@loader_path/../${CMAKE_INSTALL_LIBDIR}")
else()
    set(program_rpath "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
set(installed_programs LogicDecoderTest)
if(TARGET LogicDecoderDecode)
    list(APPEND installed_programs LogicDecoderDecode)
endif()
set_target_properties(${installed_programs} PROPERTIES INSTALL_RPATH "${program_rpath}")

if(WIN32)
    # Windows finds DLLs beside the program: DLL.dll and its import library go to bin.
    set(library_archive_dir ${CMAKE_INSTALL_BINDIR})
else()
    set(library_archive_dir ${CMAKE_INSTALL_LIBDIR})
endif()

install(TARGETS DLL DecoderBoundary EXPORT LogicDecoderTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
        NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${library_archive_dir} COMPONENT Development)
install(FILES Test/decoder/DecoderLibrary.h Test/records/CaptureRecords.h
    ${PROJECT_BINARY_DIR}/include/DecoderLibraryVersion.h
    DESTINATION ${public_header_dir} COMPONENT Development)
install(TARGETS ${installed_programs}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

install(EXPORT LogicDecoderTargets
    NAMESPACE LogicDecoder::
    DESTINATION ${LOGIC_DECODER_INSTALL_CMAKEDIR}
    COMPONENT Development)
configure_package_config_file(cmake/LogicDecoderConfig.cmake.in
    ${PROJECT_BINARY_DIR}/LogicDecoderConfig.cmake
    INSTALL_DESTINATION ${LOGIC_DECODER_INSTALL_CMAKEDIR})
# One major version keeps the nine functions and the records compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LogicDecoderConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/LogicDecoderConfig.cmake
    ${PROJECT_BINARY_DIR}/LogicDecoderConfigVersion.cmake
    DESTINATION ${LOGIC_DECODER_INSTALL_CMAKEDIR}
    COMPONENT Development)

# pkg-config: the prefix is found from the .pc file's own place, so that an installed tree
# can be moved (or installed with --prefix after configuring).
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${pkgconfig_dir}")
    set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH pc_up "/prefix/${pkgconfig_dir}" "/prefix")
    string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
    set(pc_prefix "\${pcfiledir}/${pc_up}")
endif()
configure_file(cmake/LogicDecoder.pc.in ${PROJECT_BINARY_DIR}/LogicDecoder.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/LogicDecoder.pc DESTINATION ${pkgconfig_dir}
    COMPONENT Development)
