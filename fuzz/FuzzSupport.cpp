// The fuzz targets' shared reader and checks (FuzzSupport.h).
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

// Whether `record` is one that slot `slot` of `setup` can produce.
bool ProducibleBy(const DecodedRecord& record, const SetupSnapshot& setup, uint32_t slot) {
    const SlotSetting& setting = setup.slots[slot];
    const InterpreterDescriptor* interpreter = FindInterpreter(setting.interpreter);
    return interpreter != nullptr && record.color == setting.color &&
           IsDeclaredRecord(*interpreter, setup.parameters[setting.interpreter - 1], record);
}

} // namespace

bool IsRequiredLine(uint32_t number, uint32_t parameter) {
    const ParameterDescriptor* found = FindParameter(number, parameter);
    return found != nullptr && (found->lineRole & kRequiredLine) != 0;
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

bool IsNamedResult(int32_t result) {
    switch (result) {
    case QUOR_OK:
    case QUOR_ERR_MISSING_BUFFER:
    case QUOR_ERR_INVALID_DESCRIPTION:
    case QUOR_ERR_OUT_OF_RANGE:
    case QUOR_ERR_INCONSISTENT_CONFIGURATION:
    case QUOR_ERR_OUT_OF_MEMORY:
        return true;
    default:
        return false;
    }
}
