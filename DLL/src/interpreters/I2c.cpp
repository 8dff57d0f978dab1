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

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

enum AddressForm : uint32_t { kSevenBits, kWithReadWrite };

constexpr auto kAddressForms = Choices({{"7 Bit", kSevenBits}, {"8 Bit mit R/W", kWithReadWrite}});

enum ParameterIndex : uint32_t { kFormat, kClock, kData, kAddressForm, kParameterCount };

constexpr auto kParameters = Parameters<kParameterCount>({
    {kFormat, kDisplayFormatParameter},
    // Both lines are read from their level words: the clock's rises and falls, the data
    // level at a rise and the conditions a word at a time, with no toggle list written.
    {kClock, ChannelParameter("SCL", kRequiredLine, kChannelLevelWords)},
    {kData, ChannelParameter("SDA", kRequiredLine | kRecordLine, kChannelLevelWords)},
    {kAddressForm, ChoiceParameter("Adresse", kAddressForms, kSevenBits)},
});

constexpr RecordKind kRecordKinds[] = {
    // Conditions and acknowledges, with their fixed texts.
    TextRecord(QUOR_RECORD_START, "S"),
    TextRecord(QUOR_RECORD_REPEATED_START, "Sr"),
    TextRecord(QUOR_RECORD_STOP, "P"),
    TextRecord(QUOR_RECORD_ACK, "A"),
    TextRecord(QUOR_RECORD_NACK, "N"),
    // Bytes.
    NumberRecord(QUOR_RECORD_ADDRESS_WRITE),
    NumberRecord(QUOR_RECORD_ADDRESS_READ),
    NumberRecord(QUOR_RECORD_DATA),
    NumberRecord(QUOR_RECORD_INCOMPLETE_WORD),
};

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

// The acknowledge bit of a byte, its clock pulse from `rise` to `last`.
void TakeAck(I2cDecoder& d, uint32_t bit, uint32_t rise, uint32_t last) {
    const uint8_t type = bit == 0 ? QUOR_RECORD_ACK : QUOR_RECORD_NACK;
    if (d.phase == kTenBitSecond) {
        d.firstAck = HeldAck{true, type, rise, last};
    } else {
        WriteTextRecord(d.writer, type, d.channel, bit == 0 ? "A" : "N", rise, last);
    }
}

// A 10-bit address whose second byte never came whole: its first byte as received, and
// that byte's acknowledge.
void HandOutFirstByte(I2cDecoder& d) {
    WriteRecord(d.writer, QUOR_RECORD_INCOMPLETE_WORD, d.channel, d.firstByte, kByteBits,
                d.firstStart, d.firstLast);
    WriteHeldAck(d);
}

// Hands out what a condition cuts short: a 10-bit address's first byte and a byte of one to
// seven bits.
void CutShort(I2cDecoder& d) {
    if (d.phase == kTenBitSecond) {
        HandOutFirstByte(d);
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

// The first sample after `sample` (at which the clock is high) at which the clock is low,
// or kNoEdge when it stays high to the capture's end.
inline uint32_t FallAfter(const uint64_t* clockWords, uint32_t wordCount, uint32_t sample) {
    static_assert(kNoLevelSample == kNoEdge);
    return NextSampleAtLevel(clockWords, wordCount, uint64_t{sample} + 1, 0);
}

// The conditions, found in the level words a word at a time as they are asked for: data
// changes between two samples at which the clock is high. No list of the data line's toggles
// is needed.
struct ConditionScan {
    const uint64_t* clockWords;
    const uint64_t* dataWords;
    uint32_t wordCount;
    uint32_t word; // the word of `mask`
    uint64_t mask; // its conditions not yet taken
};

// The conditions of word `w`, one bit a sample.
inline uint64_t ConditionsOfWord(const ConditionScan& scan, uint32_t w) {
    const uint64_t dataChanges = ChangesIn(scan.dataWords[w], LevelBefore(scan.dataWords, w));
    return dataChanges & HighTwiceIn(scan.clockWords[w], LevelBefore(scan.clockWords, w));
}

ConditionScan MakeConditionScan(const uint64_t* clockWords, const uint64_t* dataWords,
                                uint32_t wordCount) {
    ConditionScan scan{clockWords, dataWords, wordCount, 0, 0};
    scan.mask = ConditionsOfWord(scan, 0);
    return scan;
}

// The sample of the next condition, or kNoEdge.
inline uint32_t NextCondition(ConditionScan& scan) {
    while (scan.mask == 0) {
        if (++scan.word >= scan.wordCount) {
            scan.word = scan.wordCount;
            return kNoEdge;
        }
        scan.mask = ConditionsOfWord(scan, scan.word);
    }
    const uint32_t bit = LowestSetBit(scan.mask);
    scan.mask &= scan.mask - 1;
    return scan.word * kLevelWordSamples + bit;
}

// Takes the conditions before `end`, from `condition` (the next one's sample) on, and
// answers the sample of the next one after them.
uint32_t TakeConditionsBefore(I2cDecoder& d, ConditionScan& scan, uint32_t condition,
                              uint32_t end) {
    while (condition < end) {
        TakeCondition(d, condition, LevelInWords(scan.dataWords, condition) != 0);
        condition = NextCondition(scan);
    }
    return condition;
}

// The byte being received, kept in locals of the walk over the clock's rises and handed to
// the decoder only while a condition or a whole byte is handed out: the records' stores may
// alias the decoder (ProtocolBenchmark's I2C capture).
struct ByteInProgress {
    uint32_t bits;
    uint32_t value;
    uint32_t rises[kByteBits]; // rises[i]: the rise of bit i, stored with no test
};

// Takes the bit of a clock pulse inside a transaction that rose at `rise`, fell again
// inside the capture and carried no condition.
inline void TakePulse(I2cDecoder& d, ByteInProgress& byte, const uint64_t* clockWords,
                      const uint64_t* dataWords, uint32_t wordCount, uint32_t rise) {
    const uint32_t level = LevelInWords(dataWords, rise);
    if (byte.bits == kByteBits) {
        TakeAck(d, level, rise, FallAfter(clockWords, wordCount, rise) - 1);
        byte.bits = 0;
        byte.value = 0;
        return;
    }
    byte.rises[byte.bits] = rise;
    byte.value = byte.value << 1 | level;
    if (++byte.bits == kByteBits) {
        d.value = byte.value;
        d.byteStart = byte.rises[0];
        EndByte(d, FallAfter(clockWords, wordCount, rise) - 1);
    }
}

// The decoder's view of `byte` before it hands out a condition: the latest bit's last high
// sample is found only here, where a byte cut short needs it.
void HandOver(I2cDecoder& d, const ByteInProgress& byte, const uint64_t* clockWords,
              uint32_t wordCount) {
    d.bits = byte.bits;
    d.value = byte.value;
    if (byte.bits != 0 && byte.bits < kByteBits) {
        d.byteStart = byte.rises[0];
        d.bitLast = FallAfter(clockWords, wordCount, byte.rises[byte.bits - 1]) - 1;
    }
}

void DecodeI2c(const DecodeInput& input, RecordWriter& writer) {
    const InputLine dataLine = LineOf(input, kData);
    const ChannelEdges& clock = *LineOf(input, kClock).edges;
    const ChannelEdges& data = *dataLine.edges;
    const uint64_t* const clockWords = clock.levelWords.data();
    const uint64_t* const dataWords = data.levelWords.data();
    const uint32_t sampleCount = input.sampleCount;
    const uint32_t wordCount = LevelWordCount(sampleCount);

    I2cDecoder d{};
    d.writer = writer;
    d.channel = dataLine.channel;
    d.addressWithRw = ChoiceValue(input, kAddressForm) == kWithReadWrite;
    d.phase = kAddressByte;

    // A condition before a rise lies in the high phase of the rise before (or in a high
    // phase from sample 0 on): that pulse carried the condition and no bit. So a pulse's bit
    // is taken at the next rise, when no condition came before it, and its fall is looked up
    // only for the records that end there.
    ConditionScan conditions = MakeConditionScan(clockWords, dataWords, wordCount);
    uint32_t condition = NextCondition(conditions);
    ByteInProgress byte{};
    bool inTransaction = false;
    uint32_t pending = kNoEdge; // the latest rise, whose bit is not taken yet
    uint64_t carry = LevelBefore(clockWords, 0);
    for (uint32_t w = 0; w < wordCount; ++w) {
        uint64_t rises = RisesOf(clockWords[w], carry);
        while (rises != 0) {
            const uint32_t rise = w * kLevelWordSamples + LowestSetBit(rises);
            rises &= rises - 1;
            const uint32_t previous = pending;
            pending = rise;
            if (condition < rise) {
                HandOver(d, byte, clockWords, wordCount);
                condition = TakeConditionsBefore(d, conditions, condition, rise);
                byte.bits = d.bits;
                byte.value = d.value;
                inTransaction = d.inTransaction;
                continue;
            }
            // Outside a transaction no bit counts; inside one there was a rise before this
            // one, the one whose condition began it.
            if (!inTransaction) {
                continue;
            }
            TakePulse(d, byte, clockWords, dataWords, wordCount, previous);
        }
    }
    // The conditions after the last rise; or else that pulse's bit, when the clock fell
    // again inside the capture.
    if (condition != kNoEdge) {
        HandOver(d, byte, clockWords, wordCount);
        TakeConditionsBefore(d, conditions, condition, kNoEdge);
    } else if (inTransaction && pending != kNoEdge &&
               FallAfter(clockWords, wordCount, pending) != kNoEdge) {
        TakePulse(d, byte, clockWords, dataWords, wordCount, pending);
    }
    // A 10-bit address's first byte, received whole, is handed out as it came; a byte
    // still open at the capture's end gives no record.
    if (d.inTransaction && d.phase == kTenBitSecond) {
        HandOutFirstByte(d);
    }
}

constexpr InterpreterDescriptor kDescriptor =
    MakeInterpreter("I2C", kParameters, kRecordKinds, AcceptAnySetup, DecodeI2c);

} // namespace

// Declared in the catalogue (Catalogue.h).
const InterpreterDescriptor& I2cInterpreter() {
    return kDescriptor;
}
