// What every interpreter provides: its catalogue entry (name and numbered parameters, kept
// beside its decoding code) and its decode function.
#pragma once

#include "DecoderLibrary.h"
#include "Edges.h"

#include <cstdint>
#include <vector>

// A parameter's current value. Channels count from 1 (0 = none); selections from 1.
struct ParameterValue {
    uint32_t channel;
    uint32_t selection;
};

struct ParameterDescriptor {
    uint8_t kind;              // QUOR_PARAMETER_*
    const char* name;          // as the catalogue shows it
    const char* choices;       // "1=... 2=..." for selection kinds, nullptr for channels
    uint32_t choiceCount;      // number of choices listed in `choices`
    uint32_t defaultSelection; // 0 for channel parameters
    bool channelRequired;      // interpretation refuses the slot while this channel is unset
    uint8_t channelForms;      // ChannelForm bits: what the decoder reads of the channel
};

// Everything one slot's decoder sees.
struct DecodeInput {
    const CaptureEdges* edges; // every channel of the slot's parameters, in the forms they name
    uint32_t sampleCount;
    uint32_t sampleRate;              // samples per second, may be 0
    const ParameterValue* parameters; // parameters[p - 1] is parameter p
    uint8_t color;                    // the slot's colour
};

// Appends the records of the whole capture to `records` in start order (equal starts in the
// order the decoder means them to be read) and answers QUOR_OK, or answers an error code and
// appends nothing. The library merges the slots' lists as they are; checking the order
// afterwards would read every record once more.
using DecodeFunction = int32_t (*)(const DecodeInput& input, std::vector<DecodedRecord>& records);

struct InterpreterDescriptor {
    const char* name;
    const ParameterDescriptor* parameters;
    uint32_t parameterCount;
    DecodeFunction decode; // nullptr: catalogued, but no decoder is built yet
};

// Parameter 1 of every interpreter: the display format of the records' values.
inline constexpr ParameterDescriptor kDisplayFormatParameter{QUOR_PARAMETER_SELECTION,
                                                             "Darstellung",
                                                             "1=Hex 2=Dez 3=Bin 4=ASCII",
                                                             4,
                                                             QUOR_FORMAT_HEX,
                                                             false,
                                                             0};

// A channel parameter with no selection, whose channel the decoder reads in `forms`.
constexpr ParameterDescriptor ChannelParameter(const char* name, bool required,
                                               uint8_t forms = kChannelToggles) {
    return ParameterDescriptor{QUOR_PARAMETER_CHANNEL, name, nullptr, 0, 0, required, forms};
}

// A selection parameter with its choices text.
constexpr ParameterDescriptor SelectionParameter(const char* name, const char* choices,
                                                 uint32_t choiceCount, uint32_t defaultSelection) {
    return ParameterDescriptor{QUOR_PARAMETER_SELECTION, name,  choices, choiceCount,
                               defaultSelection,         false, 0};
}

// Number of entries of a parameter table.
template <typename T, uint32_t N> constexpr uint32_t CountOf(const T (&)[N]) {
    return N;
}

extern const InterpreterDescriptor kParallelInterpreter;
extern const InterpreterDescriptor kI2cInterpreter;
extern const InterpreterDescriptor kOneWireInterpreter;
extern const InterpreterDescriptor kCanInterpreter;
extern const InterpreterDescriptor kSpiInterpreter;
extern const InterpreterDescriptor kUartInterpreter;
