// The test run's set-up as data, and the two generator calls that write its capture.
#include "run/RunSetup.h"

#include "synth/AsyncSerial.h"
#include "synth/ClockedSerial.h"

namespace {

// Interpreter slots: (interpreter, slot, colour).
struct InterpreterSetting {
    uint32_t interpreter;
    uint32_t slot;
    uint32_t color;
};

// One parameter value; channels count from 1 here, 0 marks a selection parameter.
struct ParameterSetting {
    uint32_t interpreter;
    uint32_t parameter;
    uint32_t channel;
    uint32_t selection;
};

constexpr InterpreterSetting kInterpreterSettings[] = {
    {5, 1, 7},
    {6, 2, 6},
    {6, 1, 7},
    {5, 2, 6},
};

// Interpreter 5 (SPI) reads the clocked serial lines: clock 3, data 4, select 2. Interpreter
// 6 (UART) reads the asynchronous line 7 at 9600 baud, 8 data bits, odd parity, 1 stop bit.
constexpr ParameterSetting kParameterSettings[] = {
    {5, 1, 0, 1}, {5, 2, 3, 0}, {5, 3, 4, 0}, {5, 4, 2, 0}, {5, 5, 0, 1},
    {5, 6, 0, 1}, {5, 7, 0, 1}, {6, 1, 0, 1}, {6, 2, 7, 0}, {6, 3, 0, 7},
    {6, 4, 0, 7}, {6, 5, 0, 2}, {6, 6, 0, 3},
};

} // namespace

SampleBufferInfo RunCaptureInfo() {
    return SampleBufferInfo{1, 36, 5'000'000, 5, 0};
}

CaptureSettings RunCaptureSettings() {
    CaptureSettings capture{};
    capture.sampleRate = 50'000;
    return capture;
}

void ApplyRunSetup(decltype(&QUOR_EXP_setInterpreter) setInterpreter,
                   decltype(&QUOR_EXP_setConfiguration) setConfiguration) {
    for (const InterpreterSetting& setting : kInterpreterSettings) {
        setInterpreter(setting.interpreter, setting.slot, setting.color);
    }
    for (const ParameterSetting& setting : kParameterSettings) {
        setConfiguration(setting.interpreter, setting.parameter, setting.channel,
                         setting.selection);
    }
}

bool GenerateRunPatterns(uint8_t* buffer) {
    const SampleBufferInfo info = RunCaptureInfo();
    const CaptureSettings capture = RunCaptureSettings();
    const ClockedSerialSettings clockedSerial{2, 3, 1, {0, 0, 8, 0}};
    const AsyncSerialSettings asyncSerial{6, 9600, 8, kParityOdd, 0, 1.0f};
    // The clocked pattern clears the whole buffer, so it must come first.
    return GenerateClockedSerialPattern(info, clockedSerial, buffer) &&
           GenerateAsyncSerialPattern(info, capture, asyncSerial, buffer);
}
