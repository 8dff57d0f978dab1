# Per-target settings shared by every target of the project (no global flags).

# AddressSanitizer and UndefinedBehaviorSanitizer come with GCC and Clang; MSVC has only
# AddressSanitizer, MinGW-w64 has neither.
if(ENABLE_SANITIZERS AND MINGW)
    message(FATAL_ERROR "ENABLE_SANITIZERS: MinGW-w64 has no sanitizer runtime")
endif()

function(project_configure_target target)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_features(${target} PRIVATE cxx_std_20)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /utf-8
            $<$<BOOL:${WARNINGS_AS_ERRORS}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
            $<$<BOOL:${WARNINGS_AS_ERRORS}>:-Werror>)
    endif()
    if(ENABLE_SANITIZERS)
        if(MSVC)
            target_compile_options(${target} PRIVATE /fsanitize=address)
        else()
            target_compile_options(${target} PRIVATE
                -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
            target_link_options(${target} PRIVATE -fsanitize=address,undefined)
        endif()
    endif()
    if(WIN32)
        # Windows finds a program's DLLs in the program's own folder (there is no rpath):
        # DLL.dll, Test.exe and the test programs all go to one folder.
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    endif()
endfunction()

# The test program's bit generators (Test/synth), compiled alike into Test and into RunFloor,
# the floor bench/compare-run.sh times Test against. The argument area is reserved once per
# function, so that the stack pointer is not lowered and raised around each of their SetBit
# calls, which pass the description on the stack. Their loops start on a 64-byte line in both
# programs, so that the comparison does not hinge on where the linker puts the clear loop.
function(project_configure_generator_sources)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
            "-maccumulate-outgoing-args;-falign-loops=64;-falign-functions=64")
    endif()
endfunction()

# Links a shared library or module of ELF with a version script: the symbols `map_file` names
# global, the others local. Elsewhere it does nothing.
function(project_link_version_script target map_file)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${target} PRIVATE "LINKER:--version-script=${map_file}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map_file})
    endif()
endfunction()
