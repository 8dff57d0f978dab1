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

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("SCL", true),
    ChannelParameter("SDA", true),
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

int32_t DecodeI2c(const DecodeInput& input, RecordWriter& writer) {
    const InputLine dataLine = LineOf(input, kData);
    const ChannelEdges& clock = *LineOf(input, kClock).edges;
    const ChannelEdges& data = *dataLine.edges;
    const std::vector<uint32_t>& clockToggles = clock.toggles;
    const std::vector<uint32_t>& dataToggles = data.toggles;
    const uint32_t sampleCount = input.sampleCount;

    I2cDecoder d{};
    d.writer = writer;
    d.channel = dataLine.channel;
    d.addressWithRw = SelectionOf(input, kAddressForm) == 2;
    d.phase = kAddressByte;

    // A byte and its acknowledge every nine clock pulses, and a condition or two a data
    // toggle at most.
    const size_t pulses = clockToggles.size() / 2 + 1;
    ReserveRecords(writer, pulses / 4 + dataToggles.size() / 2 + 4);

    // The high phase [high, end): from a rising edge (or sample 0) to the falling edge (or
    // the capture's end). `next` indexes the clock toggle that ends it.
    size_t next = 0;
    uint32_t high = 0;
    bool rose = false;
    if (clock.initialLevel == 0) {
        if (clockToggles.empty()) {
            return QUOR_OK;
        }
        high = clockToggles[0];
        next = 1;
        rose = true;
    }
    size_t dataNext = 0; // first data toggle not yet passed
    for (;;) {
        const uint32_t end = next < clockToggles.size() ? clockToggles[next] : sampleCount;
        // Data toggles up to the rising edge's own sample set up the bit.
        while (dataNext < dataToggles.size() && dataToggles[dataNext] <= high) {
            ++dataNext;
        }
        const uint32_t bit = LevelAfterToggles(data, dataNext);
        bool condition = false;
        for (; dataNext < dataToggles.size() && dataToggles[dataNext] < end; ++dataNext) {
            const uint32_t sample = dataToggles[dataNext];
            TakeCondition(d, sample, LevelAfterToggles(data, dataNext + 1) != 0);
            condition = true;
        }
        // A pulse still high at the capture's end has not been completed.
        if (rose && !condition && end < sampleCount && d.inTransaction) {
            TakeBit(d, bit, high, end - 1);
        }
        if (next + 1 >= clockToggles.size()) {
            break;
        }
        high = clockToggles[next + 1];
        next += 2;
        rose = true;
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
