// What the fuzz targets share: a reader that turns the fuzzer's bytes into numbers and the
// library's promises about records, texts and set-up as checks, each interpreter's records
// held to what its descriptor declares. A broken promise prints what broke and aborts, which
// libFuzzer reports as a finding with the input that caused it.
#pragma once

#include "DecoderLibrary.h"
#include "State.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the fuzzer's input front to back; past its end every read answers 0, so that any
// input, however short, is a complete one.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

uint8_t NextByte(ByteReader& reader);
uint32_t NextWord(ByteReader& reader); // four bytes, little-endian
// A LEB128 number of at most five bytes, with the bits past 32 dropped.
uint32_t NextVarint(ByteReader& reader);
bool AtEnd(const ByteReader& reader);

// The calls of fuzz_api's input, one byte each (mod kCallKinds) before the call's arguments.
enum CallKind : uint8_t {
    kCallVersion,
    kCallInterpreterNames,
    kCallConfigurationInfo,
    kCallSetInterpreter,
    kCallSetConfiguration,
    kCallNewCapture,
    kCallSetBit,
    kCallIsSet,
    kCallInterpret,
    kCallGetData,
    kCallKinds
};

// How fuzz_api reads a number: a byte (mod 8) naming the form, then its bytes, if any.
enum NumberForm : uint8_t {
    kNumberZero = 0,
    kNumberSmall = 1, // a byte mod 12
    kNumberByte = 3,  // a byte
    kNumberWord = 7,  // four bytes
};

// The shape of fuzz_decoders' input (see FuzzDecoders.cpp).
inline constexpr uint32_t kDecoderMaxChannels = 64;
inline constexpr uint32_t kDecoderMaxExtraWidth = 4; // bytes per sample beyond the channels'
inline constexpr uint32_t kDecoderMaxSlots = 3;
inline constexpr uint32_t kDecoderMaxSamples = 1u << 16;

// The channel a byte of fuzz_decoders' set-up names: a required line always a channel of
// the capture, an optional one also 0 (unset).
inline uint32_t ChannelFromByte(uint8_t byte, uint32_t channelCount, bool required) {
    return required ? 1 + byte % channelCount : byte % (channelCount + 1);
}

// Whether parameter `parameter` (1-based) of interpreter `number` is a line the set-up
// requires.
bool IsRequiredLine(uint32_t number, uint32_t parameter);

// Stops the process with a message when `holds` is false.
void Require(bool holds, const char* promise);

// The library's state put back as it was when the process started: empty slots, every
// parameter at its default, no records. Every input starts from it, so that an input's
// outcome does not depend on the inputs run before it.
void ResetLibrary();

// The set-up as the library holds it: which interpreter and colour each slot has, and every
// parameter's value.
struct SetupSnapshot {
    SlotSetting slots[QUOR_SLOT_COUNT];
    ParameterValue parameters[kInterpreterCount][kMaxParameterCount];
};

SetupSnapshot TakeSetup();
bool SameSetup(const SetupSnapshot& a, const SetupSnapshot& b);

// All stored records, fetched through quor_exp_get_data into a buffer of exactly their size
// between guard bytes; checks the counts and the guards on the way.
std::vector<DecodedRecord> FetchRecords();

bool SameRecords(const std::vector<DecodedRecord>& a, const std::vector<DecodedRecord>& b);

uint32_t StartOf(const DecodedRecord& record);
uint32_t LengthOf(const DecodedRecord& record);

// Checks every record against the capture of `sampleCount` samples and the set-up it was
// decoded with: inside the capture, at least one sample long, value zero-terminated, sorted
// by start, in the colour of a filled slot whose interpreter declares it (type, text, display
// format and channel, IsDeclaredRecord).
void CheckRecords(const std::vector<DecodedRecord>& records, uint32_t sampleCount,
                  const SetupSnapshot& setup);

// Whether `result` is QUOR_OK or one of the named error codes.
bool IsNamedResult(int32_t result);
