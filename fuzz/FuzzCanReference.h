// fuzz_decoders' comparison of the CAN slots' records with the tests' per-sample CAN
// reference (tests/support/CanReference).
#pragma once

#include "FuzzSupport.h"

#include <vector>

// Requires that the records of each CAN slot's colour, where no other slot of `accepted`
// shares it, are the reference's for that slot, byte for byte.
void CheckCanAgainstReference(const std::vector<DecodedRecord>& records,
                              const SampleBufferInfo& info, const CaptureSettings& settings,
                              const uint8_t* buffer, const SetupSnapshot& accepted);
