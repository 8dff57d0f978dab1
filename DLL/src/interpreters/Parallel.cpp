// Parallel bus: up to eight data lines, sampled on a clock edge or at every change.
#include "Interpreter.h"

namespace {

constexpr ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    SelectionChannelParameter("Takt", "1=steigend 2=fallend 3=beide", 3, 1, kChannelToggles),
    ChannelParameter("D0", false),
    ChannelParameter("D1", false),
    ChannelParameter("D2", false),
    ChannelParameter("D3", false),
    ChannelParameter("D4", false),
    ChannelParameter("D5", false),
    ChannelParameter("D6", false),
    ChannelParameter("D7", false),
};

} // namespace

const InterpreterDescriptor kParallelInterpreter =
    MakeInterpreter("Parallel", kParameters, nullptr);
