// Comparing our UART records with sigrok-cli's annotations: the frames' values in order,
// their error kinds and start positions.
#pragma once

#include "SigrokSupport.h"

#include <cstdint>
#include <vector>

// One UART frame: where its data begin, its value and what kind of record it is.
struct FrameSummary {
    uint32_t start; // ours: the start bit's falling edge; sigrok's: the first data bit's slot
    uint32_t value;
    uint8_t type; // QUOR_RECORD_*
};

// sigrok-cli's frames from its data, parity-error and warning annotations in production
// order: each parity or frame error within the two bit slots after a frame's data belongs
// to that frame; a frame error elsewhere is a rejected start bit and belongs to none.
std::vector<FrameSummary> SigrokFrames(const std::vector<Annotation>& annotations, double bitTime);

// Our frames of one line (1-based channel).
std::vector<FrameSummary> OurFrames(const std::vector<DecodedRecord>& records, uint8_t channel);

// Same values, kinds and order; our start lies within one bit time of the start sigrok-cli
// implies (its data annotation begins about one bit after the start bit's edge).
void ExpectSameFrames(const std::vector<FrameSummary>& ours,
                      const std::vector<FrameSummary>& theirs, double bitTime);
