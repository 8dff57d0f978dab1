// What the capture reader's tests share: reading bytes held in a string, a channel's levels
// as text, and the folder of the real captures.
#pragma once

#include "CaptureReader.h"

#include <filesystem>
#include <string>

inline const std::filesystem::path kCaptures = CAPTURE_TEST_CAPTURES_DIR;

inline CaptureReading ReadBytes(const std::string& bytes, const std::string& name = "capture",
                                const CaptureReadOptions& options = {}) {
    return ReadCaptureFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name,
                                 options);
}

// Channel `channel` (0-based) of every sample, '0' or '1' each.
inline std::string LevelsOf(const Capture& capture, uint32_t channel) {
    std::string levels;
    const uint8_t* samples = CaptureSamples(capture);
    for (size_t t = 0; t < capture.info.sampleCount; ++t) {
        const uint8_t byte = samples[t * capture.info.bytesPerSample + channel / 8];
        levels.push_back(((byte >> (channel % 8)) & 1u) != 0 ? '1' : '0');
    }
    return levels;
}

// The samples as bytes.
inline std::string BytesOf(const Capture& capture) {
    return std::string(reinterpret_cast<const char*>(CaptureSamples(capture)),
                       CaptureByteCount(capture));
}
