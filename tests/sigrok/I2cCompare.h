// Comparing our I2C records with sigrok-cli's annotations as tokens in the notation of
// bus analyzers: S, Sr, P, Wr:52, Rd:52, data bytes in hex (40), A, N.
#pragma once

#include "SigrokSupport.h"

#include <cstdint>
#include <string>
#include <vector>

struct I2cToken {
    std::string text;
    uint32_t start; // first sample
};

// sigrok-cli's conditions, addresses, data bytes and acknowledges, in production order
// (its bit, R/W and warning annotations are left out).
std::vector<I2cToken> SigrokI2cTokens(const std::vector<Annotation>& annotations);

// Our records of the line whose SDA is 1-based channel `channel`, hex display format.
// Bytes cut short are left out: sigrok-cli drops a byte a condition cuts short.
std::vector<I2cToken> OurI2cTokens(const std::vector<DecodedRecord>& records, uint8_t channel);

// The tokens as one line, for failure messages and prefixes.
std::string JoinTokens(const std::vector<I2cToken>& tokens);

// Same tokens in the same order; conditions on the same sample. Bytes and acknowledges
// start at the first bit's clock rise in both (sigrok-cli's address of 7 bits ends before
// the R/W bit; only starts are compared).
void ExpectSameI2cTokens(const std::vector<I2cToken>& ours, const std::vector<I2cToken>& theirs);
