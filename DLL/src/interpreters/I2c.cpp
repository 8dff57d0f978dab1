// I2C: clock and data lines, addresses of 7 bits or 8 bits with the R/W bit.
//
// The decoder walks the clock's high phases in order. A data toggle strictly inside a high
// phase (clock high on the sample before it and on its own sample) is a condition: falling a
// START, rising a STOP. A phase without one carries one bit, the data level at its rising
// edge, which counts once the clock falls again: a phase that ends in a condition (the
// clock pulse before a repeated start or a stop) carries no bit.
#include "Interpreter.h"
#include "LineScan.h"
#include "RecordFormat.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    // Pulses from the clock's level words, conditions from the data's toggles; each line's
    // level words answer the other's question (the data level at a rise, the clock level
    // around a data toggle) without a walk.
    ChannelParameter("SCL", true, kChannelLevelWords),
    ChannelParameter("SDA", true, kChannelToggles | kChannelLevelWords),
    SelectionParameter("Adresse", "1=7 Bit 2=8 Bit mit R/W", 2, 1),
};

enum ParameterIndex : uint32_t {
    kFormat = 0,
    kClock = 1,
    kData = 2,
    kAddressForm = 3,
};
static_assert(IsParameter(kParameters, kFormat, QUOR_PARAMETER_SELECTION, "Darstellung"));
static_assert(IsParameter(kParameters, kClock, QUOR_PARAMETER_CHANNEL, "SCL"));
static_assert(IsParameter(kParameters, kData, QUOR_PARAMETER_CHANNEL, "SDA"));
static_assert(IsParameter(kParameters, kAddressForm, QUOR_PARAMETER_SELECTION, "Adresse"));

constexpr uint32_t kByteBits = 8;

// What the next byte of a transaction is.
enum Phase : uint8_t {
    kAddressByte,  // the first byte after a start
    kTenBitSecond, // the second byte of a 10-bit address (its first byte is kept)
    kDataByte,     // every further byte
};

// A record held back: the acknowledge of a 10-bit address's first byte comes on the bus
// before the address is known, but its record follows the address record.
struct HeldAck {
    bool held;
    uint8_t type;
    uint32_t start;
    uint32_t last;
};

struct I2cDecoder {
    RecordWriter writer;
    uint32_t channel;   // SDA, 1-based: every record carries it
    bool addressWithRw; // Adresse 2: the address shown with its R/W bit
    bool inTransaction; // a START seen and no STOP since
    Phase phase;
    uint32_t bits;      // bits of the current byte taken; 8: its acknowledge comes next
    uint32_t value;     // those bits, the first in the highest place
    uint32_t byteStart; // rising edge of the current byte's first bit
    uint32_t bitLast;   // last high sample of the latest bit taken
    // A 10-bit address's first byte, while its second byte is awaited.
    uint32_t firstByte;
    uint32_t firstStart;
    uint32_t firstLast;
    HeldAck firstAck;
    // The 10-bit address written last in this transaction, for a read after a repeated
    // start, which repeats only the first byte.
    bool tenBitKnown;
    uint32_t tenBitAddress;
};

void WriteAddress(I2cDecoder& d, uint32_t address, uint32_t addressBits, uint32_t readWrite,
                  uint32_t start, uint32_t last) {
    const uint8_t type = readWrite != 0 ? QUOR_RECORD_ADDRESS_READ : QUOR_RECORD_ADDRESS_WRITE;
    if (d.addressWithRw) {
        WriteWideRecord(d.writer, type, d.channel, address << 1 | readWrite, addressBits + 1, start,
                        last);
    } else {
        WriteWideRecord(d.writer, type, d.channel, address, addressBits, start, last);
    }
}

void WriteHeldAck(I2cDecoder& d) {
    if (d.firstAck.held) {
        WriteTextRecord(d.writer, d.firstAck.type, d.channel,
                        d.firstAck.type == QUOR_RECORD_ACK ? "A" : "N", d.firstAck.start,
                        d.firstAck.last);
        d.firstAck.held = false;
    }
}

// The eighth bit of a byte has been taken; `last` is its last high sample.
void EndByte(I2cDecoder& d, uint32_t last) {
    const uint32_t byte = d.value & 0xFFu;
    const uint32_t readWrite = byte & 1u;
    if (d.phase == kDataByte) {
        WriteRecord(d.writer, QUOR_RECORD_DATA, d.channel, byte, kByteBits, d.byteStart, last);
        return;
    }
    if (d.phase == kTenBitSecond) {
        const uint32_t address = (d.firstByte >> 1 & 3u) << 8 | byte;
        WriteAddress(d, address, 10, 0, d.firstStart, last);
        WriteHeldAck(d);
        d.tenBitKnown = true;
        d.tenBitAddress = address;
        d.phase = kDataByte;
        return;
    }
    d.phase = kDataByte;
    // 11110xx: the two high bits of a 10-bit address. A write sends the low eight bits in the
    // next byte; a read after a repeated start addresses the device written to before.
    if ((byte & 0xF8u) == 0xF0u) {
        if (readWrite == 0) {
            d.phase = kTenBitSecond;
            d.firstByte = byte;
            d.firstStart = d.byteStart;
            d.firstLast = last;
            d.firstAck.held = false;
            return;
        }
        if (d.tenBitKnown && d.tenBitAddress >> 8 == (byte >> 1 & 3u)) {
            WriteAddress(d, d.tenBitAddress, 10, 1, d.byteStart, last);
            return;
        }
    }
    WriteAddress(d, byte >> 1, 7, readWrite, d.byteStart, last);
}

// A bit whose clock pulse rose at `rise` and stayed high until `last`, inside a transaction.
void TakeBit(I2cDecoder& d, uint32_t bit, uint32_t rise, uint32_t last) {
    if (d.bits == kByteBits) {
        const uint8_t type = bit == 0 ? QUOR_RECORD_ACK : QUOR_RECORD_NACK;
        if (d.phase == kTenBitSecond) {
            d.firstAck = HeldAck{true, type, rise, last};
        } else {
            WriteTextRecord(d.writer, type, d.channel, bit == 0 ? "A" : "N", rise, last);
        }
        d.bits = 0;
        d.value = 0;
        return;
    }
    if (d.bits == 0) {
        d.byteStart = rise;
    }
    d.value = d.value << 1 | bit;
    d.bitLast = last;
    if (++d.bits == kByteBits) {
        EndByte(d, last);
    }
}

// Hands out what a condition cuts short: a 10-bit address's first byte (as received, with
// its acknowledge) and a byte of one to seven bits.
void CutShort(I2cDecoder& d) {
    if (d.phase == kTenBitSecond) {
        WriteRecord(d.writer, QUOR_RECORD_INCOMPLETE_WORD, d.channel, d.firstByte, kByteBits,
                    d.firstStart, d.firstLast);
        WriteHeldAck(d);
    }
    if (d.bits >= 1 && d.bits < kByteBits) {
        WriteRecord(d.writer, QUOR_RECORD_INCOMPLETE_WORD, d.channel, d.value, d.bits, d.byteStart,
                    d.bitLast);
    }
    d.phase = kAddressByte;
    d.bits = 0;
    d.value = 0;
}

void TakeCondition(I2cDecoder& d, uint32_t sample, bool dataRose) {
    if (dataRose) {
        // A STOP ends a transaction; outside one there is nothing to end.
        if (!d.inTransaction) {
            return;
        }
        CutShort(d);
        WriteTextRecord(d.writer, QUOR_RECORD_STOP, d.channel, "P", sample, sample);
        d.inTransaction = false;
        d.tenBitKnown = false;
        return;
    }
    if (d.inTransaction) {
        CutShort(d);
        WriteTextRecord(d.writer, QUOR_RECORD_REPEATED_START, d.channel, "Sr", sample, sample);
    } else {
        WriteTextRecord(d.writer, QUOR_RECORD_START, d.channel, "S", sample, sample);
        d.inTransaction = true;
        d.phase = kAddressByte;
        d.bits = 0;
        d.value = 0;
    }
}

// Whether the data toggle at `sample` is a condition: the clock high on the sample before it
// and on its own.
inline bool IsCondition(const uint64_t* clockWords, uint32_t sample) {
    return (LevelInWords(clockWords, sample - 1) & LevelInWords(clockWords, sample)) != 0;
}

// The first data toggle at or after index `index` that is a condition, or kNoEdge.
inline uint32_t NextCondition(const std::vector<uint32_t>& dataToggles, size_t& index,
                              const uint64_t* clockWords) {
    for (; index < dataToggles.size(); ++index) {
        if (IsCondition(clockWords, dataToggles[index])) {
            return dataToggles[index];
        }
    }
    return kNoEdge;
}

// Where the walk over the clock's pulses stands: the bits of the byte being received live
// here, in locals of the walk, and go to the decoder only while a condition or a whole byte
// is handed out, since the records' stores may alias the decoder.
struct PulseWalk {
    uint32_t bits;
    uint32_t value;
    uint32_t byteStart;
    uint32_t bitLast;
    bool inTransaction;
};

int32_t DecodeI2c(const DecodeInput& input, RecordWriter& writer) {
    const InputLine dataLine = LineOf(input, kData);
    const ChannelEdges& clock = *LineOf(input, kClock).edges;
    const ChannelEdges& data = *dataLine.edges;
    const std::vector<uint32_t>& dataToggles = data.toggles;
    const uint64_t* const clockWords = clock.levelWords.data();
    const uint64_t* const dataWords = data.levelWords.data();
    const uint32_t sampleCount = input.sampleCount;

    I2cDecoder d{};
    d.writer = writer;
    d.channel = dataLine.channel;
    d.addressWithRw = SelectionOf(input, kAddressForm) == 2;
    d.phase = kAddressByte;

    // A byte and its acknowledge every nine clock pulses, and a condition or two a data
    // toggle at most.
    const size_t pulses = clock.toggleCount / 2 + 1;
    ReserveRecords(writer, pulses / 4 + dataToggles.size() / 2 + 4);

    // Conditions are the data toggles inside high phases, found in the data toggles as the
    // walk over the clock's pulses reaches them.
    size_t conditionIndex = 0;
    uint32_t condition = NextCondition(dataToggles, conditionIndex, clockWords);
    PulseWalk walk{0, 0, 0, 0, false};
    // The clock's high phase [high, end), its rise at `high` unless `rose` is false (high
    // from sample 0 on).
    const auto takePulse = [&](uint32_t high, uint32_t end, bool rose) {
        if (condition < end) {
            d.bits = walk.bits;
            d.value = walk.value;
            d.byteStart = walk.byteStart;
            d.bitLast = walk.bitLast;
            while (condition < end) {
                const uint32_t dataLevel = LevelAfterToggles(data, conditionIndex + 1);
                TakeCondition(d, condition, dataLevel != 0);
                ++conditionIndex;
                condition = NextCondition(dataToggles, conditionIndex, clockWords);
            }
            walk.bits = d.bits;
            walk.value = d.value;
            walk.inTransaction = d.inTransaction;
            // The pulse carried a condition, not a bit.
            return;
        }
        if (!rose || !walk.inTransaction) {
            return;
        }
        const uint32_t bit = LevelInWords(dataWords, high);
        if (walk.bits == kByteBits) {
            d.bits = walk.bits;
            TakeBit(d, bit, high, end - 1);
            walk.bits = 0;
            walk.value = 0;
            return;
        }
        if (walk.bits == 0) {
            walk.byteStart = high;
        }
        walk.value = walk.value << 1 | bit;
        walk.bitLast = end - 1;
        if (++walk.bits == kByteBits) {
            d.value = walk.value;
            d.byteStart = walk.byteStart;
            EndByte(d, walk.bitLast);
        }
    };

    // The clock's edges from its level words, a word at a time: no list of them is written.
    uint32_t high = 0;
    bool rose = false;
    uint64_t before = clock.initialLevel != 0 ? ~uint64_t{0} : 0; // the previous word
    const uint32_t wordCount = LevelWordCount(sampleCount);
    for (uint32_t w = 0; w < wordCount; ++w) {
        const uint64_t levels = clockWords[w];
        uint64_t edges = levels ^ (levels << 1 | before >> 63);
        before = levels;
        while (edges != 0) {
            const auto bit = static_cast<uint32_t>(std::countr_zero(edges));
            edges &= edges - 1;
            const uint32_t sample = w * kLevelWordSamples + bit;
            if ((levels >> bit & 1u) != 0) {
                high = sample;
                rose = true;
            } else {
                takePulse(high, sample, rose);
            }
        }
    }
    // A pulse still high at the capture's end carries its conditions, but no bit.
    if (LevelInWords(clockWords, sampleCount - 1) != 0) {
        takePulse(high, sampleCount, false);
    }
    // A 10-bit address's first byte, received whole, is handed out as it came; a byte
    // still open at the capture's end gives no record.
    if (d.inTransaction && d.phase == kTenBitSecond) {
        WriteRecord(d.writer, QUOR_RECORD_INCOMPLETE_WORD, d.channel, d.firstByte, kByteBits,
                    d.firstStart, d.firstLast);
        WriteHeldAck(d);
    }
    return QUOR_OK;
}

} // namespace

const InterpreterDescriptor kI2cInterpreter = MakeInterpreter("I2C", kParameters, DecodeI2c);
