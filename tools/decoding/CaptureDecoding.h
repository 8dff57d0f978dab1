// Decoding one capture with a library state of its own: a set-up plan applied to a new state,
// its slots run over the samples and the records fetched, and the library's refusal in words.
// Decodes of different captures run in parallel threads, each with its own state.
#pragma once

#include "CaptureRecords.h"
#include "Catalogue.h"
#include "Failure.h"
#include "SlotSetup.h"

#include <cstdint>
#include <string>
#include <vector>

struct Decoding {
    std::vector<DecodedRecord> records; // merged by start, as the library hands them out
    int32_t result = 0; // the library's answer: QUOR_OK, or the first refused slot's error
};

// Decodes `samples` (never null, also for no samples) as `plan` sets the slots up. A slot the
// library refuses is no failure here: its error is in `decoding.result` and the other slots'
// records are there. Fails only when memory runs out.
bool DecodeSamples(const SetupPlan& plan, const SampleBufferInfo& info, uint32_t sampleRate,
                   const uint8_t* samples, Decoding& decoding, Failure& failure);

// What the library's answer `result` means for this set-up, in words: the reason of each
// refused slot ("slot 2 CAN needs ..."), else the error code's meaning.
std::string RefusalText(int32_t result, const SetupPlan& plan,
                        const std::vector<InterpreterInfo>& catalogue, uint32_t sampleRate);
