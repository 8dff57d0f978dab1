// The library's version: that of the public headers it is built with, which the build writes
// from the project's one version (DecoderLibraryVersion.h).
#include "DecoderLibrary.h"

uint32_t QUOR_EXP_GetDLLVersion(void) {
    return QUOR_VERSION;
}
