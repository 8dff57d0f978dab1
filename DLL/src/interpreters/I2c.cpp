// I2C: clock and data lines, addresses of 7 bits or 8 bits with the R/W bit.
#include "Interpreter.h"

namespace {

constexpr ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("SCL", true),
    ChannelParameter("SDA", true),
    SelectionParameter("Adresse", "1=7 Bit 2=8 Bit mit R/W", 2, 1),
};

} // namespace

const InterpreterDescriptor kI2cInterpreter = MakeInterpreter("I2C", kParameters, nullptr);
