#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t NextByte(ByteReader& reader) {
    return reader.position < reader.size ? reader.data[reader.position++] : 0;
}

uint32_t NextWord(ByteReader& reader) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        word |= uint32_t{NextByte(reader)} << (8 * i);
    }
    return word;
}

uint32_t NextVarint(ByteReader& reader) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        const uint8_t byte = NextByte(reader);
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80u) == 0) {
            break;
        }
    }
    return static_cast<uint32_t>(value);
}

bool AtEnd(const ByteReader& reader) {
    return reader.position >= reader.size;
}

void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

void ResetLibrary() {
    // The state as it was before the first input ran: a copy, never changed.
    static const LibraryState pristine = TheLibraryState();
    TheLibraryState() = pristine;
}

namespace {

// Parallel: D0 ... D7 are parameters 3 ... 10; the clock (2) is no data line.
const InterpreterPromises kPromises[] = {
    {1, {3, 4, 5, 6, 7, 8, 9, 10}, {{3, 4, 5, 6, 7, 8, 9, 10}}, {QUOR_RECORD_DATA}, true},
    {2,
     {3},
     {{2}, {3}},
     {QUOR_RECORD_START, QUOR_RECORD_REPEATED_START, QUOR_RECORD_STOP, QUOR_RECORD_ADDRESS_WRITE,
      QUOR_RECORD_ADDRESS_READ, QUOR_RECORD_DATA, QUOR_RECORD_ACK, QUOR_RECORD_NACK,
      QUOR_RECORD_INCOMPLETE_WORD},
     false},
    {3,
     {2},
     {{2}},
     {QUOR_RECORD_RESET_PRESENCE, QUOR_RECORD_RESET_NO_PRESENCE, QUOR_RECORD_DATA,
      QUOR_RECORD_INCOMPLETE_WORD},
     false},
    {4,
     {2},
     {{2}},
     {QUOR_RECORD_CAN_IDENTIFIER, QUOR_RECORD_CAN_EXTENDED_IDENTIFIER,
      QUOR_RECORD_CAN_REMOTE_REQUEST, QUOR_RECORD_CAN_DLC, QUOR_RECORD_DATA, QUOR_RECORD_CAN_CRC,
      QUOR_RECORD_CRC_ERROR, QUOR_RECORD_CAN_ACK, QUOR_RECORD_CAN_NO_ACK, QUOR_RECORD_STUFF_ERROR,
      QUOR_RECORD_FORM_ERROR, QUOR_RECORD_CAN_FD_FRAME},
     false},
    {5, {3, 8}, {{2}}, {QUOR_RECORD_DATA, QUOR_RECORD_INCOMPLETE_WORD}, true},
    {6,
     {2, 7},
     {{2}},
     {QUOR_RECORD_DATA, QUOR_RECORD_PARITY_ERROR, QUOR_RECORD_FRAMING_ERROR},
     true},
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Whether `value` (zero-terminated) is a number in display format `format`: upper-case hex,
// decimal or binary digits, or in ASCII one printable character or the hex form.
bool IsValueText(const char* value, uint8_t format) {
    const size_t length = std::strlen(value);
    if (length == 0) {
        return false;
    }
    bool (*digit)(char) = nullptr;
    switch (format) {
    case QUOR_FORMAT_HEX:
        digit = IsHexDigit;
        break;
    case QUOR_FORMAT_DECIMAL:
        digit = [](char c) { return c >= '0' && c <= '9'; };
        break;
    case QUOR_FORMAT_BINARY:
        digit = [](char c) { return c == '0' || c == '1'; };
        break;
    case QUOR_FORMAT_ASCII:
        if (length == 1) {
            return value[0] >= 0x20 && value[0] < 0x7F;
        }
        digit = IsHexDigit;
        break;
    default:
        return false;
    }
    return std::all_of(value, value + length, digit);
}

// Whether `record` is one that slot `slot` of `setup` can produce.
bool ProducibleBy(const DecodedRecord& record, const SetupSnapshot& setup, uint32_t slot) {
    const SlotSetting& setting = setup.slots[slot];
    const InterpreterPromises* promises = PromisesOf(setting.interpreter);
    if (promises == nullptr || record.color != setting.color) {
        return false;
    }
    const ParameterValue* values = setup.parameters[setting.interpreter - 1];
    if (record.text != values[0].selection) {
        return false;
    }
    const std::vector<uint8_t>& types = promises->types;
    if (std::find(types.begin(), types.end(), record.type) == types.end()) {
        return false;
    }
    if (promises->valuesAreNumbers && !IsValueText(record.value, record.text)) {
        return false;
    }
    return std::any_of(promises->dataLines.begin(), promises->dataLines.end(),
                       [&](uint32_t parameter) {
                           const uint32_t channel = values[parameter - 1].channel;
                           return channel != 0 && record.channel == channel;
                       });
}

} // namespace

const InterpreterPromises* PromisesOf(uint32_t number) {
    for (const InterpreterPromises& promises : kPromises) {
        if (promises.number == number) {
            return &promises;
        }
    }
    return nullptr;
}

bool IsRequiredLine(uint32_t number, uint32_t parameter) {
    const InterpreterPromises* promises = PromisesOf(number);
    return promises != nullptr &&
           std::any_of(promises->requiredLines.begin(), promises->requiredLines.end(),
                       [&](const std::vector<uint32_t>& group) {
                           return group.size() == 1 && group[0] == parameter;
                       });
}

SetupSnapshot TakeSetup() {
    const LibraryState& state = TheLibraryState();
    SetupSnapshot setup{};
    std::copy(std::begin(state.slots), std::end(state.slots), setup.slots);
    for (uint32_t i = 0; i < kInterpreterCount; ++i) {
        std::copy(std::begin(state.parameters[i]), std::end(state.parameters[i]),
                  setup.parameters[i]);
    }
    return setup;
}

bool SameSetup(const SetupSnapshot& a, const SetupSnapshot& b) {
    for (uint32_t s = 0; s < QUOR_SLOT_COUNT; ++s) {
        if (a.slots[s].interpreter != b.slots[s].interpreter ||
            a.slots[s].color != b.slots[s].color) {
            return false;
        }
    }
    for (uint32_t i = 0; i < kInterpreterCount; ++i) {
        for (uint32_t p = 0; p < kMaxParameterCount; ++p) {
            if (a.parameters[i][p].channel != b.parameters[i][p].channel ||
                a.parameters[i][p].selection != b.parameters[i][p].selection) {
                return false;
            }
        }
    }
    return true;
}

std::vector<DecodedRecord> FetchRecords() {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0xA5;
    const int32_t count = quor_exp_get_data(0, 0, nullptr, 0, 0);
    Require(count >= 0, "the record count is never negative");
    Require(quor_exp_get_data(0, 0, nullptr, 0, 0) == count, "the record count stays");
    const size_t bytes = static_cast<size_t>(count) * sizeof(DecodedRecord);
    std::vector<uint8_t> buffer(bytes + 2 * kGuard, kGuardByte);
    const int32_t copied =
        quor_exp_get_data(1, static_cast<uint32_t>(count),
                          reinterpret_cast<DecodedRecord*>(buffer.data() + kGuard), 0, 0);
    Require(copied == count, "retrieval copies every stored record when asked for all");
    for (size_t i = 0; i < kGuard; ++i) {
        Require(buffer[i] == kGuardByte && buffer[kGuard + bytes + i] == kGuardByte,
                "retrieval writes nothing outside the records asked for");
    }
    std::vector<DecodedRecord> records(static_cast<size_t>(count));
    if (bytes != 0) {
        std::memcpy(records.data(), buffer.data() + kGuard, bytes);
    }
    return records;
}

bool SameRecords(const std::vector<DecodedRecord>& a, const std::vector<DecodedRecord>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(DecodedRecord)) == 0);
}

uint32_t StartOf(const DecodedRecord& record) {
    return static_cast<uint32_t>(record.start[0]) | static_cast<uint32_t>(record.start[1]) << 8 |
           static_cast<uint32_t>(record.start[2]) << 16 |
           static_cast<uint32_t>(record.start[3]) << 24;
}

uint32_t LengthOf(const DecodedRecord& record) {
    return static_cast<uint32_t>(record.nLength[0]) |
           static_cast<uint32_t>(record.nLength[1]) << 8 |
           static_cast<uint32_t>(record.nLength[2]) << 16 |
           static_cast<uint32_t>(record.nLength[3]) << 24;
}

void CheckRecords(const std::vector<DecodedRecord>& records, uint32_t sampleCount,
                  const SetupSnapshot& setup) {
    for (size_t r = 0; r < records.size(); ++r) {
        const DecodedRecord& record = records[r];
        const uint64_t start = StartOf(record);
        const uint64_t length = LengthOf(record);
        Require(length >= 1, "a record lasts at least one sample");
        Require(start + length <= sampleCount, "a record lies inside the capture");
        Require(std::memchr(record.value, 0, DECODED_RECORD_VALUE_SIZE) != nullptr,
                "a record's value is zero-terminated within its 33 bytes");
        bool producible = false;
        for (uint32_t slot = 0; slot < QUOR_SLOT_COUNT && !producible; ++slot) {
            producible = ProducibleBy(record, setup, slot);
        }
        Require(producible, "a record's format, type, channel, colour and value are those a "
                            "filled slot produces");
        Require(r == 0 || StartOf(records[r - 1]) <= start, "records are sorted by start");
    }
}

uint32_t CountChoices(const char* text) {
    uint32_t count = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '=' && c != text && c[-1] >= '0' && c[-1] <= '9') {
            ++count;
        }
    }
    return count;
}

bool IsNamedResult(int32_t result) {
    switch (result) {
    case QUOR_OK:
    case QUOR_ERR_MISSING_BUFFER:
    case QUOR_ERR_INVALID_DESCRIPTION:
    case QUOR_ERR_OUT_OF_RANGE:
    case QUOR_ERR_INCONSISTENT_CONFIGURATION:
    case QUOR_ERR_OUT_OF_MEMORY:
    case QUOR_ERR_NOT_AVAILABLE:
        return true;
    default:
        return false;
    }
}
