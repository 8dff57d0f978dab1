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
    uint32_t choiceCount;      // number of choices listed in `choices`; a number's maximum
    uint32_t minimumSelection; // 1 for listed choices; a number's minimum; 0 for channels
    uint32_t defaultSelection; // 0 for channel parameters
    bool channelRequired;      // interpretation refuses the slot while this channel is unset
    uint8_t channelForms;      // ChannelForm bits: what the decoder reads of the channel
};

// Everything one slot's decoder sees. The library has checked every channel parameter before
// the decoder runs: a required one is set, every set one lies inside the capture and has been
// extracted in the forms its descriptor names. Decoders reach lines through LineOf only.
struct DecodeInput {
    const CaptureEdges* edges;
    uint32_t sampleCount;             // at least 1
    uint32_t sampleRate;              // samples per second, may be 0
    const ParameterValue* parameters; // parameters[p] is the value of table entry p
    uint8_t color;                    // the slot's colour
};

// One line of a decoder: the 1-based channel its records carry and its extracted forms.
struct InputLine {
    uint32_t channel;          // 0: the parameter is unset
    const ChannelEdges* edges; // nullptr exactly when channel is 0
};

// The line of channel parameter `parameter` (an index into the interpreter's table).
inline InputLine LineOf(const DecodeInput& input, uint32_t parameter) {
    const uint32_t channel = input.parameters[parameter].channel;
    if (channel == 0) {
        return InputLine{0, nullptr};
    }
    return InputLine{channel, &input.edges->channels[channel - 1]};
}

// The selection of selection parameter `parameter` (an index into the table), from 1.
inline uint32_t SelectionOf(const DecodeInput& input, uint32_t parameter) {
    return input.parameters[parameter].selection;
}

// The value of number parameter `parameter` (NumberParameter), inside its range.
inline uint32_t NumberOf(const DecodeInput& input, uint32_t parameter) {
    return input.parameters[parameter].selection;
}

// Appends the records of the whole capture through `writer` (MakeRecordWriter), in start
// order (equal starts in the order the decoder means them to be read), and answers QUOR_OK,
// or answers an error code; the library then drops what was written. The library merges the
// slots' lists as they are.
struct RecordWriter;
using DecodeFunction = int32_t (*)(const DecodeInput& input, RecordWriter& writer);

struct InterpreterDescriptor {
    const char* name;
    const ParameterDescriptor* parameters;
    uint32_t parameterCount;
    DecodeFunction decode; // nullptr: catalogued, but no decoder is built yet
};

// Parameters of the largest table; the library keeps a row of this size per interpreter.
inline constexpr uint32_t kMaxParameterCount = 10;

// An interpreter's catalogue entry from its parameter table: the table's size is checked
// against the row the library keeps for it.
template <uint32_t N>
constexpr InterpreterDescriptor MakeInterpreter(const char* name,
                                                const ParameterDescriptor (&parameters)[N],
                                                DecodeFunction decode) {
    static_assert(N >= 1 && N <= kMaxParameterCount, "parameter table larger than a row");
    return InterpreterDescriptor{name, parameters, N, decode};
}

// Parameter 1 of every interpreter: the display format of the records' values.
inline constexpr ParameterDescriptor kDisplayFormatParameter{QUOR_PARAMETER_SELECTION,
                                                             "Darstellung",
                                                             "1=Hex 2=Dez 3=Bin 4=ASCII",
                                                             4,
                                                             1,
                                                             QUOR_FORMAT_HEX,
                                                             false,
                                                             0};

// A channel parameter with no selection, whose channel the decoder reads in `forms`.
constexpr ParameterDescriptor ChannelParameter(const char* name, bool required,
                                               uint8_t forms = kChannelToggles) {
    return ParameterDescriptor{QUOR_PARAMETER_CHANNEL, name, nullptr, 0, 0, 0, required, forms};
}

// A parameter with a channel and a selection (a line and how to read it).
constexpr ParameterDescriptor SelectionChannelParameter(const char* name, const char* choices,
                                                        uint32_t choiceCount,
                                                        uint32_t defaultSelection, uint8_t forms) {
    return ParameterDescriptor{QUOR_PARAMETER_SELECTION_CHANNEL,
                               name,
                               choices,
                               choiceCount,
                               1,
                               defaultSelection,
                               false,
                               forms};
}

// A selection parameter with its choices text.
constexpr ParameterDescriptor SelectionParameter(const char* name, const char* choices,
                                                 uint32_t choiceCount, uint32_t defaultSelection) {
    return ParameterDescriptor{QUOR_PARAMETER_SELECTION, name,  choices, choiceCount, 1,
                               defaultSelection,         false, 0};
}

// A selection parameter whose selection is a number in [minimum, maximum] rather than the
// index of a listed choice (a baud rate, a word width); `text` tells the catalogue's reader
// what the number means. Setup refuses numbers outside the range.
constexpr ParameterDescriptor NumberParameter(const char* name, const char* text, uint32_t minimum,
                                              uint32_t maximum, uint32_t defaultValue) {
    return ParameterDescriptor{
        QUOR_PARAMETER_SELECTION, name, text, maximum, minimum, defaultValue, false, 0};
}

// Number of entries of a table.
template <typename T, uint32_t N> constexpr uint32_t CountOf(const T (&)[N]) {
    return N;
}

constexpr bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Whether entry `index` of `table` is the parameter `name` of kind `kind`: decoders name their
// parameter indices and check each against the table at compile time.
template <uint32_t N>
constexpr bool IsParameter(const ParameterDescriptor (&table)[N], uint32_t index, uint8_t kind,
                           const char* name) {
    return index < N && table[index].kind == kind && SameText(table[index].name, name);
}
