// SetBit with the library's signature and export, doing nothing: linked under the test
// program's own generators, it gives the floor of the run's bit calls.
#include "DecoderLibrary.h"

int32_t SetBit(SampleBufferInfo /*info*/, uint8_t* /*buffer*/, uint32_t /*channel*/,
               uint32_t /*sample*/, uint8_t /*value*/) {
    return QUOR_OK;
}
