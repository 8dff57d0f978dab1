// Fuzzes the library's whole boundary: the input is a sequence of calls of the nine
// functions with arbitrary numbers, over small captures of any valid layout allocated to
// their exact size, with buffers between guard bytes. After every call the harness checks
// the answer against what the library promises and the set-up and stored records against
// its own model of them: a refused call changes nothing, an accepted one changes exactly
// what it names.
//
// Input, front to back (bytes past the end read as 0): up to kMaxCalls calls, each a byte
// naming the call (mod kCallKinds) and its arguments, read by the call's function below.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kMaxCalls = 200;
constexpr uint32_t kMaxCaptureSamples = 1024;
constexpr uint32_t kMaxCaptureWidth = 16; // bytes per sample of the captures made here
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;
constexpr size_t kTextBufferLimit = 128; // largest text buffer handed over
constexpr size_t kCatalogueTextSize = 100;

// A number as calls receive them: mostly small or near a boundary, sometimes any.
uint32_t NextNumber(ByteReader& in) {
    switch (NextByte(in) % 8) {
    case kNumberZero:
        return 0;
    case kNumberSmall:
    case 2:
        return NextByte(in) % 12;
    case kNumberByte:
        return NextByte(in);
    case 4:
        return 254 + NextByte(in) % 4;
    case 5:
        return UINT32_MAX - NextByte(in) % 4;
    case 6:
        return 0x7FFFFFFEu + NextByte(in) % 4;
    default:
        return NextWord(in);
    }
}

// The capture the calls work on, allocated to exactly its bytes.
struct Capture {
    SampleBufferInfo info;
    CaptureSettings settings;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

// What the harness expects the library to hold.
struct Model {
    SetupSnapshot setup;
    std::vector<DecodedRecord> records;
    int32_t interpreterCount;
};

bool IsValidDescription(const SampleBufferInfo& info) {
    return info.channelCount >= 1 && info.bytesPerSample >= 1 &&
           uint64_t{info.channelCount} <= 8ull * info.bytesPerSample;
}

// A buffer of `size` bytes between guard bytes, filled with the guard byte.
std::vector<uint8_t> GuardedBuffer(size_t size) {
    return std::vector<uint8_t>(size + 2 * kGuard, kGuardByte);
}

bool Untouched(const std::vector<uint8_t>& buffer, size_t from, size_t to) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from),
                       buffer.begin() + static_cast<std::ptrdiff_t>(to),
                       [](uint8_t byte) { return byte == kGuardByte; });
}

// Checks a text the library wrote into `buffer` (guarded, `size` bytes inside, or null)
// against `reference`, the full text (nullptr: the library need not write one).
void CheckText(const std::vector<uint8_t>& buffer, bool null, size_t size, const char* reference) {
    Require(Untouched(buffer, 0, kGuard) && Untouched(buffer, kGuard + size, buffer.size()),
            "a text is written only inside the size given");
    if (null || size == 0) {
        Require(Untouched(buffer, 0, buffer.size()), "a size of 0 or a null buffer writes nothing");
        return;
    }
    const char* text = reinterpret_cast<const char*>(buffer.data() + kGuard);
    if (reference == nullptr) {
        Require(Untouched(buffer, kGuard, kGuard + size) || std::memchr(text, 0, size) != nullptr,
                "a text is zero-terminated within the size given");
        return;
    }
    const size_t kept = std::min(std::strlen(reference), size - 1);
    Require(std::memcmp(text, reference, kept) == 0 && text[kept] == '\0',
            "a text is the catalogue's text, truncated to the size given and zero-terminated");
}

// Checks a catalogue text fetched into a buffer of kCatalogueTextSize bytes: plain ASCII,
// with its terminator inside the buffer.
void CheckCatalogueText(const char* text) {
    const char* end = static_cast<const char*>(std::memchr(text, 0, kCatalogueTextSize - 1));
    Require(end != nullptr, "catalogue texts fit 100 bytes with their terminator");
    Require(std::all_of(text, end, [](char c) { return c >= 0x20 && c < 0x7F; }),
            "catalogue texts are plain ASCII");
}

void CallVersion(const Model&) {
    constexpr uint32_t kVersion =
        PROJECT_VERSION_MAJOR * 10000 + PROJECT_VERSION_MINOR * 100 + PROJECT_VERSION_PATCH;
    Require(QUOR_EXP_GetDLLVersion() == kVersion, "the version is the project's version");
}

void CallInterpreterNames(ByteReader& in, const Model& model) {
    const uint32_t index = NextNumber(in);
    const size_t size = NextByte(in) % kTextBufferLimit;
    const bool null = NextByte(in) % 8 == 0;
    char reference[kCatalogueTextSize + 28];
    std::memset(reference, 1, sizeof reference);
    const int32_t known =
        QUOR_EXP_GetInterpreterNames(index, reference, static_cast<uint32_t>(kCatalogueTextSize));
    std::vector<uint8_t> buffer = GuardedBuffer(size);
    const int32_t result = QUOR_EXP_GetInterpreterNames(
        index, null ? nullptr : reinterpret_cast<char*>(buffer.data() + kGuard),
        static_cast<uint32_t>(size));
    Require(IsNamedResult(known) || index == 0, "results are QUOR_OK or named error codes");
    if (index == 0) {
        Require(result == model.interpreterCount, "index 0 answers the interpreter count");
        Require(Untouched(buffer, 0, buffer.size()), "the interpreter count writes no name");
        return;
    }
    const bool inCatalogue = index <= static_cast<uint32_t>(model.interpreterCount);
    Require((known == QUOR_OK) == inCatalogue, "every catalogued interpreter has a name");
    Require(IsNamedResult(result), "results are QUOR_OK or named error codes");
    if (inCatalogue) {
        CheckCatalogueText(reference);
        Require(result == QUOR_OK || null || size == 0,
                "a name asked for into a buffer is written");
    } else {
        Require(result < 0, "an index outside the catalogue is refused");
    }
    CheckText(buffer, null, size, inCatalogue ? reference : nullptr);
}

void CallConfigurationInfo(ByteReader& in, const Model& model) {
    const uint32_t interpreter = NextNumber(in);
    const uint32_t parameter = NextNumber(in);
    const size_t nameSize = NextByte(in) % kTextBufferLimit;
    const size_t textSize = NextByte(in) % kTextBufferLimit;
    const uint8_t nulls = NextByte(in);
    const bool nullName = nulls % 8 == 1;
    const bool nullText = nulls % 8 == 2;
    char referenceName[kCatalogueTextSize];
    char referenceText[kCatalogueTextSize];
    std::memset(referenceName, 1, sizeof referenceName);
    std::memset(referenceText, 1, sizeof referenceText);
    const int32_t known =
        QUOR_EXP_GetConfigurationInfo(interpreter, parameter, referenceName, sizeof referenceName,
                                      referenceText, sizeof referenceText);
    std::vector<uint8_t> name = GuardedBuffer(nameSize);
    std::vector<uint8_t> text = GuardedBuffer(textSize);
    const int32_t result = QUOR_EXP_GetConfigurationInfo(
        interpreter, parameter, nullName ? nullptr : reinterpret_cast<char*>(name.data() + kGuard),
        static_cast<uint32_t>(nameSize),
        nullText ? nullptr : reinterpret_cast<char*>(text.data() + kGuard),
        static_cast<uint32_t>(textSize));
    Require(result >= 0 && known >= 0, "counts and kinds are never negative");
    Require(result == known, "the same question gets the same answer");
    const bool inCatalogue =
        interpreter >= 1 && interpreter <= static_cast<uint32_t>(model.interpreterCount);
    if (parameter == 0 || !inCatalogue || result == 0) {
        Require(inCatalogue || result == 0, "an interpreter outside the catalogue has nothing");
        Require(parameter != 0 || !inCatalogue || result >= 1,
                "every catalogued interpreter has parameters");
        Require(Untouched(name, 0, name.size()) && Untouched(text, 0, text.size()),
                "a count or an unknown parameter writes no text");
        return;
    }
    Require(result <= QUOR_PARAMETER_SELECTION_CHANNEL, "a parameter's kind is a named kind");
    CheckCatalogueText(referenceName);
    CheckText(name, nullName, nameSize, referenceName);
    const bool hasChoices = result != QUOR_PARAMETER_CHANNEL;
    if (hasChoices) {
        CheckCatalogueText(referenceText);
    }
    CheckText(text, nullText, textSize, hasChoices ? referenceText : nullptr);
}

void CallSetInterpreter(ByteReader& in, Model& model) {
    const uint32_t interpreter = NextNumber(in);
    const uint32_t slot = NextNumber(in);
    const uint32_t color = NextNumber(in);
    const int32_t result = QUOR_EXP_setInterpreter(interpreter, slot, color);
    const bool valid = slot >= 1 && slot <= QUOR_SLOT_COUNT && color <= 255 &&
                       interpreter <= static_cast<uint32_t>(model.interpreterCount);
    Require(IsNamedResult(result), "results are QUOR_OK or named error codes");
    Require((result == QUOR_OK) == valid,
            "a slot set-up is accepted exactly when its numbers are in range");
    if (valid) {
        model.setup.slots[slot - 1] = SlotSetting{interpreter, static_cast<uint8_t>(color)};
    }
}

void CallSetConfiguration(ByteReader& in, Model& model) {
    const uint32_t interpreter = NextNumber(in);
    const uint32_t parameter = NextNumber(in);
    const uint32_t channel = NextNumber(in);
    const uint32_t selection = NextNumber(in);
    char name[kCatalogueTextSize];
    char choices[kCatalogueTextSize] = "";
    const int32_t kind = QUOR_EXP_GetConfigurationInfo(interpreter, parameter, name, sizeof name,
                                                       choices, sizeof choices);
    const bool takesChannel =
        kind == QUOR_PARAMETER_CHANNEL || kind == QUOR_PARAMETER_SELECTION_CHANNEL;
    const bool takesSelection =
        kind == QUOR_PARAMETER_SELECTION || kind == QUOR_PARAMETER_SELECTION_CHANNEL;
    // The range of a selection, as the parameter's descriptor declares it: its listed
    // choices, or a number's minimum and maximum.
    const ParameterDescriptor* descriptor = FindParameter(interpreter, parameter);
    const bool inRange = descriptor != nullptr && selection >= descriptor->minimumSelection &&
                         selection <= descriptor->maximumSelection;
    const bool valid = parameter != 0 && kind != 0 &&
                       (takesChannel ? channel <= 255 : channel == 0) &&
                       (takesSelection ? inRange : selection == 0);
    const int32_t result = QUOR_EXP_setConfiguration(interpreter, parameter, channel, selection);
    Require(IsNamedResult(result), "results are QUOR_OK or named error codes");
    Require((result == QUOR_OK) == valid,
            "a parameter value is accepted exactly when it fits the parameter");
    if (valid) {
        model.setup.parameters[interpreter - 1][parameter - 1] = ParameterValue{channel, selection};
    }
}

void CallNewCapture(ByteReader& in, Capture& capture) {
    SampleBufferInfo info{};
    info.bytesPerSample = 1 + NextByte(in) % kMaxCaptureWidth;
    info.channelCount = 1 + NextByte(in) % (8 * info.bytesPerSample);
    info.sampleCount = NextVarint(in) % (kMaxCaptureSamples + 1);
    info.leadValue = static_cast<int32_t>(NextNumber(in));
    info.tailValue = static_cast<int32_t>(NextNumber(in));
    const size_t size = size_t{info.bytesPerSample} * info.sampleCount;
    capture.bytes.reset(new uint8_t[size]);
    capture.size = size;
    capture.info = info;
    capture.settings = CaptureSettings{};
    capture.settings.sampleRate = NextNumber(in);
    // The content: all low, all high, or bytes of the input (the rest low).
    const uint8_t fill = NextByte(in) % 3;
    std::memset(capture.bytes.get(), fill == 1 ? 0xFF : 0, size);
    if (fill == 2) {
        const size_t taken = std::min(size, in.size - std::min(in.size, in.position));
        if (taken != 0) {
            std::memcpy(capture.bytes.get(), in.data + in.position, taken);
        }
        in.position += taken;
    }
}

// A description of the capture's buffer as a call hands it over: mostly the capture's own,
// sometimes another valid view of the same bytes, sometimes an invalid one. A valid
// description never covers more than the bytes allocated; an invalid one may claim anything.
SampleBufferInfo DescribeCapture(ByteReader& in, const Capture& capture, bool& null) {
    SampleBufferInfo info = capture.info;
    null = false;
    switch (NextByte(in) % 12) {
    case 0:
        null = true;
        break;
    case 1:
        info.channelCount = 0;
        break;
    case 2:
        info.channelCount = 8 * info.bytesPerSample + 1 + NextByte(in) % 8;
        break;
    case 3:
        info.bytesPerSample = 0;
        break;
    case 4: {
        // The same bytes seen with another sample width.
        info.bytesPerSample = 1 + NextByte(in) % kMaxCaptureWidth;
        info.channelCount = 1 + NextByte(in) % (8 * info.bytesPerSample);
        info.sampleCount = static_cast<uint32_t>(capture.size / info.bytesPerSample);
        break;
    }
    case 5:
        info.sampleCount = NextNumber(in) % (info.sampleCount + 1);
        break;
    case 6: {
        // Any numbers; valid ones are kept within the buffer.
        info.channelCount = NextNumber(in);
        info.bytesPerSample = NextNumber(in);
        info.sampleCount = NextNumber(in);
        if (IsValidDescription(info) &&
            uint64_t{info.bytesPerSample} * info.sampleCount > capture.size) {
            info.sampleCount = static_cast<uint32_t>(capture.size / info.bytesPerSample);
        }
        break;
    }
    default:
        break;
    }
    return info;
}

// The level of a bit as the layout places it.
uint8_t BitOf(const uint8_t* bytes, const SampleBufferInfo& info, uint32_t channel,
              uint32_t sample) {
    return (bytes[size_t{sample} * info.bytesPerSample + channel / 8] >> (channel % 8)) & 1u;
}

// A channel or sample number: mostly inside the description, sometimes just past it or any.
uint32_t NextIndex(ByteReader& in, uint32_t count) {
    const uint8_t kind = NextByte(in) % 4;
    if (kind == 0) {
        return NextNumber(in);
    }
    if (kind == 1) {
        return count + NextByte(in) % 2;
    }
    return count == 0 ? 0 : NextVarint(in) % count;
}

void CallSetBit(ByteReader& in, Capture& capture) {
    bool null = false;
    const SampleBufferInfo info = DescribeCapture(in, capture, null);
    const uint32_t channel = NextIndex(in, info.channelCount);
    const uint32_t sample = NextIndex(in, info.sampleCount);
    const uint8_t value = NextByte(in) % 3 == 0 ? 0 : NextByte(in) | 1;
    std::vector<uint8_t> expected(capture.bytes.get(), capture.bytes.get() + capture.size);
    const bool valid = !null && IsValidDescription(info) && channel < info.channelCount &&
                       sample < info.sampleCount;
    if (valid) {
        uint8_t& byte = expected[size_t{sample} * info.bytesPerSample + channel / 8];
        const uint8_t bit = static_cast<uint8_t>(1u << (channel % 8));
        byte = static_cast<uint8_t>(value != 0 ? byte | bit : byte & ~bit);
    }
    const int32_t result =
        SetBit(info, null ? nullptr : capture.bytes.get(), channel, sample, value);
    Require(IsNamedResult(result), "results are QUOR_OK or named error codes");
    Require((result == QUOR_OK) == valid, "SetBit succeeds exactly for a bit inside the capture");
    Require(capture.size == 0 ||
                std::memcmp(expected.data(), capture.bytes.get(), capture.size) == 0,
            "SetBit changes its one bit and nothing else");
}

void CallIsSet(ByteReader& in, const Capture& capture) {
    bool null = false;
    const SampleBufferInfo info = DescribeCapture(in, capture, null);
    const uint32_t channel = NextIndex(in, info.channelCount);
    const uint32_t sample = NextIndex(in, info.sampleCount);
    const bool valid = !null && IsValidDescription(info) && channel < info.channelCount &&
                       sample < info.sampleCount;
    const int32_t result = IsSet(info, null ? nullptr : capture.bytes.get(), channel, sample);
    Require(result == (valid ? BitOf(capture.bytes.get(), info, channel, sample) : 0),
            "IsSet answers the bit, or 0 for a request outside the capture");
}

void CallInterpret(ByteReader& in, const Capture& capture, Model& model) {
    bool null = false;
    const SampleBufferInfo info = DescribeCapture(in, capture, null);
    CaptureSettings settings = capture.settings;
    if (NextByte(in) % 4 == 0) {
        settings.sampleRate = NextNumber(in);
    }
    // Words without a meaning, filled with noise: they must change nothing.
    const uint8_t noise = NextByte(in);
    std::memset(settings.unusedWords1To2, noise, sizeof settings.unusedWords1To2);
    std::memset(settings.unusedWords4To42, noise, sizeof settings.unusedWords4To42);
    const uint8_t* buffer = null ? nullptr : capture.bytes.get();
    const int32_t result = quor_exp_interprete_data(info, settings, buffer, NextByte(in));
    Require(IsNamedResult(result), "results are QUOR_OK or named error codes");
    const bool refused = null || !IsValidDescription(info);
    if (refused) {
        Require(result == QUOR_ERR_MISSING_BUFFER || result == QUOR_ERR_INVALID_DESCRIPTION,
                "a missing buffer or an invalid description is refused by name");
        Require(SameRecords(model.records, FetchRecords()),
                "a refused interpretation keeps the stored records");
        return;
    }
    Require(result == QUOR_OK || result == QUOR_ERR_INCONSISTENT_CONFIGURATION,
            "a valid capture decodes, or a slot's set-up does not fit it");
    model.records = FetchRecords();
    CheckRecords(model.records, info.sampleCount, model.setup);

    // Once more with the meaningless words and values changed: the same records.
    SampleBufferInfo again = info;
    again.leadValue = ~info.leadValue;
    again.tailValue = info.tailValue ^ 0x55;
    std::memset(settings.unusedWords1To2, ~noise, sizeof settings.unusedWords1To2);
    std::memset(settings.unusedWords4To42, ~noise, sizeof settings.unusedWords4To42);
    Require(quor_exp_interprete_data(again, settings, buffer, 0) == result,
            "the same capture interpreted twice gives the same result");
    Require(SameRecords(model.records, FetchRecords()),
            "the same capture interpreted twice gives the same records");
}

void CallGetData(ByteReader& in, const Model& model) {
    const uint8_t modeKind = NextByte(in) % 4;
    const uint32_t mode = modeKind < 3 ? modeKind % 2 : NextNumber(in);
    const uint32_t count = NextByte(in) % 2 == 0 ? NextByte(in) % 8 : NextNumber(in);
    const bool null = NextByte(in) % 8 == 0;
    const size_t stored = model.records.size();
    const size_t room = std::min<size_t>(count, stored + 2);
    std::vector<uint8_t> buffer = GuardedBuffer(room * sizeof(DecodedRecord));
    const int32_t result = quor_exp_get_data(
        mode, count, null ? nullptr : reinterpret_cast<DecodedRecord*>(buffer.data() + kGuard), 0,
        0);
    Require(result >= 0, "retrieval answers counts, never a negative number");
    size_t written = 0;
    if (mode == 0) {
        Require(static_cast<size_t>(result) == stored, "mode 0 answers the stored record count");
    } else if (mode == 1 && !null) {
        written = std::min<size_t>(count, stored);
        Require(static_cast<size_t>(result) == written, "mode 1 copies min(count, stored) records");
        Require(written == 0 || std::memcmp(buffer.data() + kGuard, model.records.data(),
                                            written * sizeof(DecodedRecord)) == 0,
                "retrieval copies the first records in order");
    } else {
        Require(result == 0, "a request retrieval cannot serve answers 0");
    }
    Require(Untouched(buffer, 0, kGuard) &&
                Untouched(buffer, kGuard + written * sizeof(DecodedRecord), buffer.size()),
            "retrieval writes nothing past the records it copied");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetLibrary();
    ByteReader in{data, size, 0};
    Model model{TakeSetup(), {}, QUOR_EXP_GetInterpreterNames(0, nullptr, 0)};
    Require(model.interpreterCount >= 0, "the interpreter count is never negative");
    Require(model.interpreterCount <= static_cast<int32_t>(kInterpreterCount),
            "the catalogue holds the interpreters the library defines");
    Capture capture{};
    capture.info = SampleBufferInfo{0, 8, 64, 1, 0};
    capture.size = 64;
    capture.bytes.reset(new uint8_t[capture.size]());
    capture.settings.sampleRate = 1000000;

    for (uint32_t call = 0; call < kMaxCalls && !AtEnd(in); ++call) {
        switch (NextByte(in) % kCallKinds) {
        case kCallVersion:
            CallVersion(model);
            break;
        case kCallInterpreterNames:
            CallInterpreterNames(in, model);
            break;
        case kCallConfigurationInfo:
            CallConfigurationInfo(in, model);
            break;
        case kCallSetInterpreter:
            CallSetInterpreter(in, model);
            break;
        case kCallSetConfiguration:
            CallSetConfiguration(in, model);
            break;
        case kCallNewCapture:
            CallNewCapture(in, capture);
            break;
        case kCallSetBit:
            CallSetBit(in, capture);
            break;
        case kCallIsSet:
            CallIsSet(in, capture);
            break;
        case kCallInterpret:
            CallInterpret(in, capture, model);
            break;
        default:
            CallGetData(in, model);
            break;
        }
        // Whatever the call, the library holds what the model expects.
        Require(SameSetup(model.setup, TakeSetup()),
                "the set-up changes only by an accepted set-up call, as it names");
        Require(SameRecords(model.records, FetchRecords()),
                "the stored records change only by an interpretation");
    }
    return 0;
}
