// A CAN receiver written sample by sample, as a reference the tests and the fuzz target
// compare the library's CAN records with: its bit clock steps through the capture one sample
// at a time (edges, resynchronisation, sample points), and the frames are read bit by bit.
// It follows the rules of the library's public header and shares no code with the library.
#pragma once

#include "CaptureRecords.h"

#include <cstdint>
#include <vector>

struct CanReferenceSetup {
    uint32_t sampleRate;
    uint32_t bitrate;     // nominal
    uint32_t dataBitrate; // CAN FD data phase, 0: none
    uint32_t format;      // display format (QUOR_FORMAT_*)
    uint8_t color;
    uint8_t channel; // 1-based, as the records carry it
};

// The records of the line `levels` (one level a sample, recessive 1), or false when the
// set-up cannot work (a sample rate below two samples a bit).
bool CanReferenceRecords(const std::vector<uint8_t>& levels, const CanReferenceSetup& setup,
                         std::vector<DecodedRecord>& records);
