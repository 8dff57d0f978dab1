// The empty SetBit of its own shared library (EmptySetBit.h).
#include "EmptySetBit.h"

int32_t EmptySetBit(SampleBufferInfo /*info*/, uint8_t* /*buffer*/, uint32_t /*channel*/,
                    uint32_t /*sample*/, uint8_t /*value*/) {
    return 0;
}
