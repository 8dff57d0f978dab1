// Comparing our SPI records with sigrok-cli's annotations: the words' values in order and
// where they start and end.
#pragma once

#include "SigrokSupport.h"

#include <cstdint>
#include <vector>

// One SPI word: our record's first sample and the sample after its last, or sigrok's first
// sampling edge and its end (one bit period after the last sampling edge).
struct WordSummary {
    uint32_t first;
    uint32_t end;
    uint32_t value;
};

std::vector<WordSummary> SigrokWords(const std::vector<Annotation>& annotations);

// Our complete words of one data line (1-based channel); incomplete words are left out, as
// sigrok-cli drops a word cut short by the select line.
std::vector<WordSummary> OurWords(const std::vector<DecodedRecord>& records, uint8_t channel);

// Same values in the same order; each of our words starts at or before its first sampling
// edge, reaches past its last one and ends no later than sigrok's; in continuous traffic
// our start lies within one bit period of sigrok's.
void ExpectSameWords(const std::vector<WordSummary>& ours, const std::vector<WordSummary>& theirs);
