#include "ProtocolCaptures.h"

// None yet: the interpreter's dense captures come with its decoder.
std::vector<ProtocolCapture> I2cCaptures() {
    return {};
}
