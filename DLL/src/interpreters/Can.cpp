// CAN: the receive line at one of the standard bit rates.
#include "Interpreter.h"

namespace {

constexpr ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("RX", true),
    SelectionParameter("Bitrate", "1=10k 2=20k 3=50k 4=100k 5=125k 6=250k 7=500k 8=800k 9=1M", 9,
                       5),
};

} // namespace

const InterpreterDescriptor kCanInterpreter = MakeInterpreter("CAN", kParameters, nullptr);
