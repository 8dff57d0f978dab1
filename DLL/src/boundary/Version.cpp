#include "DecoderLibrary.h"

// The build passes the project version, defined once in the top-level CMakeLists.txt.
uint32_t QUOR_EXP_GetDLLVersion(void) {
    return DLL_VERSION_MAJOR * 10000u + DLL_VERSION_MINOR * 100u + DLL_VERSION_PATCH;
}
