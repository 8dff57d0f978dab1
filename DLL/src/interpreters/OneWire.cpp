// 1-Wire: one data line at standard or overdrive speed.
#include "Interpreter.h"

namespace {

constexpr ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("Daten", true),
    SelectionParameter("Geschwindigkeit", "1=Standard 2=Overdrive", 2, 1),
};

} // namespace

const InterpreterDescriptor kOneWireInterpreter = MakeInterpreter("1-Wire", kParameters, nullptr);
