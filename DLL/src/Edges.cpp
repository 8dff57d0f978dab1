#include "Edges.h"

#include <algorithm>
#include <bit>

namespace {

// The watched channels of one byte of the sample.
struct WatchedByte {
    uint32_t byteIndex;
    uint8_t mask;
};

} // namespace

void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<uint32_t>& watchedChannels, CaptureEdges& edges) {
    edges.sampleCount = info.sampleCount;
    edges.channels.assign(info.channelCount, ChannelEdges{false, 0, {}});
    std::vector<WatchedByte> bytes;
    for (uint32_t channel : watchedChannels) {
        edges.channels[channel].watched = true;
        const uint32_t byteIndex = channel / 8;
        auto found = std::find_if(bytes.begin(), bytes.end(),
                                  [&](const WatchedByte& b) { return b.byteIndex == byteIndex; });
        if (found == bytes.end()) {
            bytes.push_back(WatchedByte{byteIndex, 0});
            found = bytes.end() - 1;
        }
        found->mask = static_cast<uint8_t>(found->mask | (1u << (channel % 8)));
    }
    if (info.sampleCount == 0) {
        return;
    }
    const size_t stride = info.bytesPerSample;
    for (const WatchedByte& watched : bytes) {
        const uint8_t* column = buffer + watched.byteIndex;
        uint8_t previous = static_cast<uint8_t>(column[0] & watched.mask);
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if ((watched.mask >> bit) & 1u) {
                edges.channels[watched.byteIndex * 8 + bit].initialLevel = (previous >> bit) & 1u;
            }
        }
        for (uint32_t sample = 1; sample < info.sampleCount; ++sample) {
            const uint8_t current = static_cast<uint8_t>(column[sample * stride] & watched.mask);
            uint8_t changed = static_cast<uint8_t>(current ^ previous);
            while (changed != 0) {
                const uint32_t bit = static_cast<uint32_t>(std::countr_zero(changed));
                edges.channels[watched.byteIndex * 8 + bit].toggles.push_back(sample);
                changed = static_cast<uint8_t>(changed & (changed - 1));
            }
            previous = current;
        }
    }
}

LevelCursor MakeLevelCursor(const ChannelEdges& channel) {
    return LevelCursor{channel.toggles.data(), channel.toggles.size(), 0, channel.initialLevel};
}
