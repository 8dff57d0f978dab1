// One capture decoded with a state of its own, and the library's refusals in words.
#include "CaptureDecoding.h"

#include "DecoderCore.h"
#include "DecoderLibrary.h"

#include <new>

namespace {

const char* LibraryErrorText(int32_t code) {
    switch (code) {
    case QUOR_ERR_MISSING_BUFFER:
        return "a buffer is missing";
    case QUOR_ERR_INVALID_DESCRIPTION:
        return "the capture's description is invalid";
    case QUOR_ERR_OUT_OF_RANGE:
        return "a number is out of range";
    case QUOR_ERR_INCONSISTENT_CONFIGURATION:
        return "a slot's set-up does not fit the capture (a required channel unset, or the "
               "sample rate too low)";
    case QUOR_ERR_OUT_OF_MEMORY:
        return "the library ran out of memory";
    case QUOR_ERR_NOT_AVAILABLE:
        return "an interpreter is catalogued but has no decoder yet";
    default:
        return "unknown error";
    }
}

} // namespace

bool DecodeSamples(const SetupPlan& plan, const SampleBufferInfo& info, uint32_t sampleRate,
                   const uint8_t* samples, Decoding& decoding, Failure& failure) {
    const LibraryStatePointer state = NewLibraryState();
    if (state == nullptr) {
        return Fail(failure, kExitOutputFailed, "not enough memory for the library's state");
    }
    if (!ApplySetup(plan, *state, failure)) {
        return false;
    }
    CaptureSettings settings{};
    settings.sampleRate = sampleRate;
    decoding.result = InterpretCapture(*state, info, settings, samples);
    try {
        decoding.records.resize(static_cast<uint32_t>(GetRecords(*state, 0, 0, nullptr)));
    } catch (const std::bad_alloc&) {
        return Fail(failure, kExitOutputFailed, "not enough memory for the records");
    }
    decoding.records.resize(static_cast<uint32_t>(GetRecords(
        *state, 1, static_cast<uint32_t>(decoding.records.size()), decoding.records.data())));
    return true;
}

std::string RefusalText(int32_t result, const SetupPlan& plan,
                        const std::vector<InterpreterInfo>& catalogue, uint32_t sampleRate) {
    const std::vector<std::string> reasons = result == QUOR_ERR_INCONSISTENT_CONFIGURATION
                                                 ? ExplainRefusals(plan, catalogue, sampleRate)
                                                 : std::vector<std::string>{};
    if (reasons.empty()) {
        return LibraryErrorText(result);
    }
    std::string text;
    for (size_t r = 0; r < reasons.size(); ++r) {
        text += (r == 0 ? "" : "; ") + reasons[r];
    }
    return text;
}
