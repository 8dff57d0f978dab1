// The stand-in decoder library (FakeDecoderLibrary.h): the nine functions over the catalogue
// and records the tests set, each call logged.
#include "FakeDecoderLibrary.h"

#include <algorithm>
#include <cstring>

namespace {

struct FakeState {
    uint32_t version = 0;
    std::vector<FakeInterpreter> catalogue;
    std::vector<DecodedRecord> records;
    bool countOverridden = false;
    uint32_t reportedCount = 0;
    FakeDecoderLog log;
};

FakeState& TheFakeState() {
    static FakeState state;
    return state;
}

void CopyText(const std::string& text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const size_t copied = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
}

bool AddressesBit(const SampleBufferInfo& info, const void* buffer, uint32_t channel,
                  uint32_t sample) {
    return buffer != nullptr && channel < info.channelCount && sample < info.sampleCount &&
           channel / 8 < info.bytesPerSample;
}

size_t ByteOffset(const SampleBufferInfo& info, uint32_t channel, uint32_t sample) {
    return static_cast<size_t>(sample) * info.bytesPerSample + channel / 8;
}

} // namespace

void FakeDecoderReset() {
    TheFakeState() = FakeState{};
}

void FakeDecoderSetVersion(uint32_t version) {
    TheFakeState().version = version;
}

void FakeDecoderSetCatalogue(const std::vector<FakeInterpreter>& catalogue) {
    TheFakeState().catalogue = catalogue;
}

void FakeDecoderSetRecords(const std::vector<DecodedRecord>& records) {
    TheFakeState().records = records;
}

void FakeDecoderSetReportedRecordCount(uint32_t count) {
    TheFakeState().countOverridden = true;
    TheFakeState().reportedCount = count;
}

const FakeDecoderLog& FakeDecoderCalls() {
    return TheFakeState().log;
}

uint32_t QUOR_EXP_GetDLLVersion(void) {
    return TheFakeState().version;
}

int32_t QUOR_EXP_GetInterpreterNames(uint32_t index, char* nameBuffer, uint32_t bufferSize) {
    FakeState& state = TheFakeState();
    ++state.log.nameRequests;
    if (index == 0) {
        return static_cast<int32_t>(state.catalogue.size());
    }
    if (index > state.catalogue.size()) {
        return QUOR_ERR_OUT_OF_RANGE;
    }
    state.log.bufferSizes.push_back(bufferSize);
    CopyText(state.catalogue[index - 1].name, nameBuffer, bufferSize);
    return QUOR_OK;
}

int32_t QUOR_EXP_GetConfigurationInfo(uint32_t interpreter, uint32_t parameter, char* nameBuffer,
                                      uint32_t nameSize, char* textBuffer, uint32_t textSize) {
    FakeState& state = TheFakeState();
    ++state.log.configurationRequests;
    if (interpreter < 1 || interpreter > state.catalogue.size()) {
        return 0;
    }
    const std::vector<FakeParameter>& parameters = state.catalogue[interpreter - 1].parameters;
    if (parameter == 0) {
        return static_cast<int32_t>(parameters.size());
    }
    if (parameter > parameters.size()) {
        return 0;
    }
    state.log.bufferSizes.push_back(nameSize);
    state.log.bufferSizes.push_back(textSize);
    CopyText(parameters[parameter - 1].name, nameBuffer, nameSize);
    CopyText(parameters[parameter - 1].text, textBuffer, textSize);
    return parameters[parameter - 1].kind;
}

int32_t QUOR_EXP_setInterpreter(uint32_t interpreter, uint32_t slot, uint32_t color) {
    TheFakeState().log.interpreterSettings.push_back({interpreter, slot, color});
    return QUOR_OK;
}

int32_t QUOR_EXP_setConfiguration(uint32_t interpreter, uint32_t parameter, uint32_t channel,
                                  uint32_t selection) {
    TheFakeState().log.parameterSettings.push_back({interpreter, parameter, channel, selection});
    return QUOR_OK;
}

int32_t quor_exp_interprete_data(SampleBufferInfo info, CaptureSettings settings,
                                 const uint8_t* buffer, int32_t reserved) {
    TheFakeState().log.interpretCalls.push_back({info, settings, buffer != nullptr, reserved});
    return buffer != nullptr ? QUOR_OK : QUOR_ERR_MISSING_BUFFER;
}

int32_t quor_exp_get_data(uint32_t mode, uint32_t count, DecodedRecord* records, int32_t reserved1,
                          int32_t reserved2) {
    FakeState& state = TheFakeState();
    state.log.getDataCalls.push_back({mode, count, records != nullptr, reserved1, reserved2});
    const uint32_t stored = static_cast<uint32_t>(state.records.size());
    if (mode == 0) {
        return static_cast<int32_t>(state.countOverridden ? state.reportedCount : stored);
    }
    const uint32_t copied = std::min(count, stored);
    if (mode != 1 || records == nullptr) {
        return 0;
    }
    std::copy(state.records.begin(), state.records.begin() + copied, records);
    return static_cast<int32_t>(copied);
}

int32_t SetBit(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint32_t sample,
               uint8_t value) {
    ++TheFakeState().log.setBitCalls;
    if (!AddressesBit(info, buffer, channel, sample)) {
        return QUOR_ERR_OUT_OF_RANGE;
    }
    uint8_t& byte = buffer[ByteOffset(info, channel, sample)];
    const uint8_t mask = static_cast<uint8_t>(1u << (channel % 8));
    byte = value != 0 ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    return QUOR_OK;
}

int32_t IsSet(SampleBufferInfo info, const uint8_t* buffer, uint32_t channel, uint32_t sample) {
    if (!AddressesBit(info, buffer, channel, sample)) {
        return 0;
    }
    return (buffer[ByteOffset(info, channel, sample)] >> (channel % 8)) & 1;
}
