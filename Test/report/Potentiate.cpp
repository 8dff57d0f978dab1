// potentiate, the program's exported arithmetic.
#include "report/Potentiate.h"

#include <cstdint>

int potentiate(int base, unsigned int exponent) {
    // Multiplying in unsigned 32-bit numbers wraps modulo 2^32 without undefined behaviour,
    // and the result is the same as repeated multiplication. Squaring takes at most 32
    // rounds whatever the exponent.
    uint32_t result = 1;
    uint32_t factor = static_cast<uint32_t>(base);
    for (uint32_t remaining = exponent; remaining != 0; remaining >>= 1) {
        if ((remaining & 1u) != 0) {
            result *= factor;
        }
        factor *= factor;
    }
    return static_cast<int>(static_cast<int32_t>(result));
}
