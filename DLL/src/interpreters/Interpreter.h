// What every interpreter declares once, in its own file: its catalogue entry (name and
// numbered parameters, each listed choice with the value the decoder reads for it), the
// kinds of record it writes, the check of a slot's set-up and its decode function. The
// declarations are checked while they compile; the library's contract checks
// (LOGIC_DECODER_CONTRACT_CHECKS) and the fuzz targets hold the records to them.
#pragma once

#include "CaptureRecords.h"
#include "DecoderLibrary.h"
#include "Edges.h"

#include <cstdint>

// A parameter's current value. Channels count from 1 (0 = none); selections from 1.
struct ParameterValue {
    uint32_t channel;
    uint32_t selection;
};

// Longest name or text of a parameter or name of an interpreter: the callers' buffers hold
// 100 bytes with the terminator.
inline constexpr uint32_t kMaxCatalogueTextLength = 99;

// Parameters of the largest table; the library keeps a row of this size per interpreter.
inline constexpr uint32_t kMaxParameterCount = 10;

// Reached only while a declaration is checked at compile time, where calling it is the
// error: the compiler names the call and its reason.
inline void DeclarationFault(const char* /*reason*/) {}

constexpr uint32_t TextLength(const char* text) {
    uint32_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

constexpr bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Number of entries of a table.
template <typename T, uint32_t N> constexpr uint32_t CountOf(const T (&)[N]) {
    return N;
}

// One listed choice of a selection parameter: its text in the catalogue and the value the
// decoder reads when it is selected.
struct Choice {
    const char* text;
    uint32_t value;
};

// The choices of a listed parameter, made from a table of Choice by Choices: selection s
// has value values[s - 1], and the catalogue shows `text`, "1=<text> 2=<text> ...".
template <uint32_t N> struct ChoiceList {
    uint32_t values[N];
    char text[kMaxCatalogueTextLength + 1];
};

template <uint32_t N> consteval ChoiceList<N> Choices(const Choice (&choices)[N]) {
    static_assert(N >= 1, "a listed parameter has at least one choice");
    ChoiceList<N> list{};
    uint32_t length = 0;
    const auto append = [&](char c) {
        if (length == kMaxCatalogueTextLength) {
            DeclarationFault("the choices' text must fit the catalogue's 100-byte buffers");
        }
        list.text[length++] = c;
    };
    for (uint32_t i = 0; i < N; ++i) {
        for (uint32_t j = 0; j < i; ++j) {
            if (choices[j].value == choices[i].value) {
                DeclarationFault("every choice of a parameter has a value of its own");
            }
        }
        list.values[i] = choices[i].value;
        if (i > 0) {
            append(' ');
        }
        const uint32_t selection = i + 1;
        if (selection >= 10) {
            append(static_cast<char>('0' + selection / 10));
        }
        append(static_cast<char>('0' + selection % 10));
        append('=');
        for (const char* c = choices[i].text; *c != '\0'; ++c) {
            append(*c);
        }
    }
    return list;
}

// What a channel parameter's line is to its interpreter (bits).
enum LineRole : uint8_t {
    kOptionalLine = 0,
    kRequiredLine = 1, // the library refuses the slot while the channel is unset
    kRecordLine = 2,   // records carry this line's channel
};

struct ParameterDescriptor {
    uint8_t kind;                 // QUOR_PARAMETER_*
    const char* name;             // as the catalogue shows it
    const char* text;             // listed choices or a number's meaning; nullptr: a channel
    const uint32_t* choiceValues; // listed choices: selection s has value [s - 1]; else nullptr
    uint32_t minimumSelection;    // 1 for listed choices; a number's minimum; 0 for a channel
    uint32_t maximumSelection;    // the count of listed choices; a number's maximum
    uint32_t defaultSelection;    // 0 for a channel
    uint8_t lineRole;             // LineRole bits of a channel parameter
    uint8_t channelForms;         // ChannelForm bits: what the decoder reads of the channel
};

// The selection of `choices` whose value is `value`.
template <uint32_t N>
constexpr uint32_t SelectionOfValue(const ChoiceList<N>& choices, uint32_t value) {
    for (uint32_t i = 0; i < N; ++i) {
        if (choices.values[i] == value) {
            return i + 1;
        }
    }
    DeclarationFault("a default is the value of one of the choices");
    return 0;
}

// A channel parameter with no selection, whose channel the decoder reads in `forms`.
constexpr ParameterDescriptor ChannelParameter(const char* name, uint8_t lineRole,
                                               uint8_t forms = kChannelToggles) {
    return ParameterDescriptor{
        QUOR_PARAMETER_CHANNEL, name, nullptr, nullptr, 0, 0, 0, lineRole, forms};
}

// A selection parameter of listed choices, whose default is given by its value.
template <uint32_t N>
constexpr ParameterDescriptor ChoiceParameter(const char* name, const ChoiceList<N>& choices,
                                              uint32_t defaultValue) {
    return ParameterDescriptor{QUOR_PARAMETER_SELECTION,
                               name,
                               choices.text,
                               choices.values,
                               1,
                               N,
                               SelectionOfValue(choices, defaultValue),
                               kOptionalLine,
                               0};
}

// A parameter with an optional channel and listed choices (a line and how to read it).
template <uint32_t N>
constexpr ParameterDescriptor ChoiceChannelParameter(const char* name, const ChoiceList<N>& choices,
                                                     uint32_t defaultValue, uint8_t forms) {
    ParameterDescriptor parameter = ChoiceParameter(name, choices, defaultValue);
    parameter.kind = QUOR_PARAMETER_SELECTION_CHANNEL;
    parameter.channelForms = forms;
    return parameter;
}

// A selection parameter whose selection is a number in [minimum, maximum] rather than the
// index of a listed choice (a baud rate, a word width); `text` tells the catalogue's reader
// what the number means. Setup refuses numbers outside the range.
constexpr ParameterDescriptor NumberParameter(const char* name, const char* text, uint32_t minimum,
                                              uint32_t maximum, uint32_t defaultValue) {
    return ParameterDescriptor{QUOR_PARAMETER_SELECTION,
                               name,
                               text,
                               nullptr,
                               minimum,
                               maximum,
                               defaultValue,
                               kOptionalLine,
                               0};
}

// The display formats of every interpreter's first parameter; a format's value is its code.
// Not inline: each file has its own copy, whose address its checks compare while compiling
// (GCC cannot compare an inline variable's address there under the sanitizers).
constexpr auto kDisplayFormats = Choices({{"Hex", QUOR_FORMAT_HEX},
                                          {"Dez", QUOR_FORMAT_DECIMAL},
                                          {"Bin", QUOR_FORMAT_BINARY},
                                          {"ASCII", QUOR_FORMAT_ASCII}});

// Parameter 1 of every interpreter: the display format of the records' values.
constexpr ParameterDescriptor kDisplayFormatParameter =
    ChoiceParameter("Darstellung", kDisplayFormats, QUOR_FORMAT_HEX);

// One row of an interpreter's parameter table: the index its decoder names it by, and the
// parameter.
struct ParameterEntry {
    uint32_t index;
    ParameterDescriptor parameter;
};

template <uint32_t N> struct ParameterTable { ParameterDescriptor entries[N]; };

// Checks one parameter's declaration.
constexpr void CheckParameter(const ParameterDescriptor& parameter) {
    if (parameter.name == nullptr || TextLength(parameter.name) > kMaxCatalogueTextLength) {
        DeclarationFault("a parameter's name fits the catalogue's 100-byte buffers");
    }
    if (parameter.kind == QUOR_PARAMETER_CHANNEL) {
        if (parameter.text != nullptr || parameter.channelForms == 0) {
            DeclarationFault("a channel parameter has no text and names the forms it reads");
        }
        return;
    }
    if (parameter.text == nullptr || TextLength(parameter.text) > kMaxCatalogueTextLength) {
        DeclarationFault("a selection's text fits the catalogue's 100-byte buffers");
    }
    if (parameter.minimumSelection > parameter.defaultSelection ||
        parameter.defaultSelection > parameter.maximumSelection) {
        DeclarationFault("a selection's default lies in its range");
    }
    if (parameter.kind == QUOR_PARAMETER_SELECTION_CHANNEL &&
        (parameter.choiceValues == nullptr || parameter.channelForms == 0)) {
        DeclarationFault("a channel with a selection lists its choices and names its forms");
    }
}

// An interpreter's parameter table from its rows, which list the indices of its enum of
// parameters in order, from 0 to Count - 1; the first row is the display format. The
// indices are thereby tied to the table, and each parameter's name is written once.
template <uint32_t Count, uint32_t N>
consteval ParameterTable<N> Parameters(const ParameterEntry (&entries)[N]) {
    static_assert(N == Count, "a table has one row for each index of its enum");
    static_assert(N >= 1 && N <= kMaxParameterCount, "parameter table larger than a row");
    ParameterTable<N> table{};
    for (uint32_t i = 0; i < N; ++i) {
        if (entries[i].index != i) {
            DeclarationFault("the rows list the parameter indices in order, from 0");
        }
        CheckParameter(entries[i].parameter);
        for (uint32_t j = 0; j < i; ++j) {
            if (SameText(entries[j].parameter.name, entries[i].parameter.name)) {
                DeclarationFault("the parameters of an interpreter have names of their own");
            }
        }
        table.entries[i] = entries[i].parameter;
    }
    if (table.entries[0].choiceValues != kDisplayFormats.values) {
        DeclarationFault("the first parameter is the display format");
    }
    return table;
}

// A kind of record an interpreter writes: its type, and the fixed text its value holds in
// every display format (a condition, an acknowledge), or nullptr where the value is the
// unit's bits in the display format.
struct RecordKind {
    uint8_t type; // QUOR_RECORD_*
    const char* text;
    // A kind of several fixed texts (text is nullptr): the value holds one of them.
    const char* const* texts = nullptr;
    uint32_t textCount = 0;
};

constexpr RecordKind NumberRecord(uint8_t type) {
    return RecordKind{type, nullptr};
}

constexpr RecordKind TextRecord(uint8_t type, const char* text) {
    return RecordKind{type, text};
}

template <uint32_t N> constexpr RecordKind TextRecord(uint8_t type, const char* const (&texts)[N]) {
    return RecordKind{type, nullptr, texts, N};
}

// What an interpreter's set-up check sees of a slot: its parameter values and the capture's
// sample rate and channel count. The library has checked the channels already: every
// required one set, every set one inside the capture.
struct SetupInput {
    const ParameterDescriptor* table; // the interpreter's parameters
    const ParameterValue* parameters; // parameters[p] is the value of table entry p
    uint32_t sampleRate;              // samples per second, may be 0
    uint32_t channelCount;
};

// Answers QUOR_OK for a set-up the decoder can work with, else the error the library answers
// for the slot, whose decoder then does not run. The library asks it on every capture, one
// of no samples too, before and apart from decoding; whatever a decoder cannot work with is
// refused here, so that decoders refuse nothing.
using SetupCheck = int32_t (*)(const SetupInput& input);

// Everything one slot's decoder sees. The library has checked the slot's set-up before the
// decoder runs (the channels and SetupCheck): every set channel lies inside the capture and
// has been extracted in the forms its descriptor names. Decoders reach lines through LineOf
// only.
struct DecodeInput {
    const CaptureEdges* edges;
    uint32_t sampleCount;             // at least 1
    uint32_t sampleRate;              // samples per second, as SetupCheck accepted it
    const ParameterDescriptor* table; // the interpreter's parameters
    const ParameterValue* parameters; // parameters[p] is the value of table entry p
    uint8_t color;                    // the slot's colour
};

// Appends the records of the whole capture through `writer` (MakeRecordWriter), in start
// order (equal starts in the order the decoder means them to be read), each of a kind the
// interpreter declares. The library merges the slots' lists as they are.
struct RecordWriter;
using DecodeFunction = void (*)(const DecodeInput& input, RecordWriter& writer);

struct InterpreterDescriptor {
    const char* name;
    const ParameterDescriptor* parameters;
    uint32_t parameterCount;
    const RecordKind* recordKinds;
    uint32_t recordKindCount;
    SetupCheck checkSetup;
    DecodeFunction decode;
};

// An interpreter's descriptor, checked: its name fits the catalogue, its record kinds are
// distinct with texts that fit a record's value, and its records have a line to carry. The
// functions are taken by reference, so that a descriptor always has both.
template <uint32_t N, uint32_t K>
consteval InterpreterDescriptor
MakeInterpreter(const char* name, const ParameterTable<N>& parameters,
                const RecordKind (&recordKinds)[K], int32_t (&checkSetup)(const SetupInput&),
                void (&decode)(const DecodeInput&, RecordWriter&)) {
    if (TextLength(name) > kMaxCatalogueTextLength) {
        DeclarationFault("an interpreter's name fits the catalogue's 100-byte buffers");
    }
    for (uint32_t k = 0; k < K; ++k) {
        for (uint32_t j = 0; j < k; ++j) {
            if (recordKinds[j].type == recordKinds[k].type) {
                DeclarationFault("each record type is declared once");
            }
        }
        if (recordKinds[k].text != nullptr &&
            TextLength(recordKinds[k].text) >= DECODED_RECORD_VALUE_SIZE) {
            DeclarationFault("a record's fixed text fits its value field");
        }
        for (uint32_t t = 0; t < recordKinds[k].textCount; ++t) {
            if (TextLength(recordKinds[k].texts[t]) >= DECODED_RECORD_VALUE_SIZE) {
                DeclarationFault("a record's fixed text fits its value field");
            }
        }
    }
    bool recordLine = false;
    for (const ParameterDescriptor& parameter : parameters.entries) {
        recordLine = recordLine || (parameter.lineRole & kRecordLine) != 0;
    }
    if (!recordLine) {
        DeclarationFault("an interpreter's records carry the channel of one of its lines");
    }
    return InterpreterDescriptor{name, parameters.entries, N, recordKinds, K, &checkSetup, &decode};
}

// The value of a listed choice's selection, or a number parameter's number.
inline uint32_t ValueOf(const ParameterDescriptor& parameter, const ParameterValue& value) {
    return parameter.choiceValues != nullptr ? parameter.choiceValues[value.selection - 1]
                                             : value.selection;
}

// The value of the choice selected for listed parameter `parameter` (an index into the
// table). Setup keeps every selection inside the list.
inline uint32_t ChoiceValue(const DecodeInput& input, uint32_t parameter) {
    return input.table[parameter].choiceValues[input.parameters[parameter].selection - 1];
}
inline uint32_t ChoiceValue(const SetupInput& input, uint32_t parameter) {
    return input.table[parameter].choiceValues[input.parameters[parameter].selection - 1];
}

// The value of number parameter `parameter` (NumberParameter), inside its range.
inline uint32_t NumberOf(const DecodeInput& input, uint32_t parameter) {
    return input.parameters[parameter].selection;
}
inline uint32_t NumberOf(const SetupInput& input, uint32_t parameter) {
    return input.parameters[parameter].selection;
}

// Whether channel parameter `parameter` has a channel set.
inline bool IsLineSet(const SetupInput& input, uint32_t parameter) {
    return input.parameters[parameter].channel != 0;
}

// The display format a slot of `interpreter` with these values writes in.
inline uint32_t DisplayFormatOf(const InterpreterDescriptor& interpreter,
                                const ParameterValue* parameters) {
    return ValueOf(interpreter.parameters[0], parameters[0]);
}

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

// A set-up check for an interpreter that works with whatever the library accepts.
inline int32_t AcceptAnySetup(const SetupInput& /*input*/) {
    return QUOR_OK;
}

// Whether `record` is one that a slot of `interpreter` with these values may write: a type
// the interpreter declares, with that kind's fixed text or else a value in the display
// format, the slot's display format, and the channel of a set record line.
bool IsDeclaredRecord(const InterpreterDescriptor& interpreter, const ParameterValue* parameters,
                      const DecodedRecord& record);
