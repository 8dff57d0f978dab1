#include "Edges.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The capture is walked in blocks of whole samples. A block whose watched bits equal those of
// the sample before it everywhere is skipped after a cheap word-wise test of the raw bytes;
// any other block has its watched bytes gathered into columns (one byte a sample), which turn
// into 64-sample level words per channel and from there into toggle positions.

static_assert(std::endian::native == std::endian::little,
              "the 64-bit column words assume little-endian byte order");

namespace {

// Samples of one 64-bit level word.
constexpr uint32_t kWordSamples = 64;

// Bytes of a block, roughly: small enough that a block and its mask stay in the first-level
// cache, large enough that the per-block work is small beside the scan.
constexpr uint32_t kBlockBytes = 4096;

// Samples wider than this are not tested block-wise: the gathered columns are then cheaper
// to test than the raw bytes.
constexpr uint32_t kMaxTestedSampleBytes = 16;

constexpr uint64_t kLowBitOfEachByte = 0x0101010101010101ull;

// Multiplying a word that holds only the low bit of each byte by this moves the bit of byte k
// to bit 56 + k: the eight bits land side by side in the top byte, and no partial products
// overlap. Shifted right by b it does the same for bit b of each byte.
constexpr uint64_t kGatherLowBits = 0x0102040810204080ull;

// One watched channel: where its bit sits and where its toggles go.
struct ChannelOutput {
    uint8_t bit;                    // bit within its sample byte
    uint8_t level;                  // level of the last sample processed so far
    std::vector<uint32_t>* toggles; // sized ahead: entries up to `count` are the toggles
    size_t count;
};

// One byte of the sample with watched channels, and those channels.
struct WatchedColumn {
    uint32_t byteIndex;
    uint8_t mask;
    std::vector<ChannelOutput> channels;
};

uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Makes room for at least 64 more toggles behind `count`. Sizing (not only reserving) lets
// the writer store through a plain pointer; the final resize trims the surplus.
void EnsureRoom(ChannelOutput& output) {
    std::vector<uint32_t>& toggles = *output.toggles;
    if (output.count + kWordSamples > toggles.size()) {
        toggles.resize(std::max<size_t>({2 * toggles.size(), output.count + kWordSamples, 1024}));
    }
}

// Appends the samples base + i for every set bit i of `changes`, in ascending order. Writes
// eight entries at a time without testing each bit; entries past the last toggle are
// scratch that later appends or the final trim discard.
void AppendToggles(ChannelOutput& output, uint64_t changes, uint32_t base) {
    EnsureRoom(output);
    uint32_t* out = output.toggles->data() + output.count;
    const int count = std::popcount(changes);
    int written = 0;
    do {
        for (int i = 0; i < 8; ++i) {
            out[written + i] = base + static_cast<uint32_t>(std::countr_zero(changes));
            changes &= changes - 1;
        }
        written += 8;
    } while (written < count);
    output.count += static_cast<size_t>(count);
}

// Levels of one bit over 64 consecutive column bytes: bit i of the result is the bit of
// column[i].
uint64_t LevelWord(const uint8_t* column, uint64_t select, uint64_t gather) {
    uint64_t levels = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint64_t bits = ((LoadWord(column + 8 * k) & select) * gather) >> 56;
        levels |= bits << (8 * k);
    }
    return levels;
}

// Turns one gathered column of `wordCount` level words (samples from `first`) into toggles.
// Answers whether any watched bit changed.
bool EmitColumn(WatchedColumn& watched, const uint8_t* column, uint32_t wordCount, uint32_t first) {
    bool changed = false;
    for (ChannelOutput& output : watched.channels) {
        const uint64_t select = kLowBitOfEachByte << output.bit;
        const uint64_t gather = kGatherLowBits >> output.bit;
        uint64_t carry = output.level;
        for (uint32_t word = 0; word < wordCount; ++word) {
            const uint64_t levels = LevelWord(column + word * kWordSamples, select, gather);
            const uint64_t changes = levels ^ ((levels << 1) | carry);
            carry = levels >> 63;
            if (changes != 0) {
                AppendToggles(output, changes, first + word * kWordSamples);
                changed = true;
            }
        }
        output.level = static_cast<uint8_t>(carry);
    }
    return changed;
}

// Copies byte `byteIndex` of samples first ... first + count - 1 into `column` and repeats the
// last one up to a whole number of level words, so the padding shows no change.
void GatherColumn(const uint8_t* buffer, size_t stride, uint32_t byteIndex, uint32_t first,
                  uint32_t count, uint32_t paddedCount, uint8_t* column) {
    const uint8_t* source = buffer + static_cast<size_t>(first) * stride + byteIndex;
    for (uint32_t i = 0; i < count; ++i) {
        column[i] = source[i * stride];
    }
    std::fill(column + count, column + paddedCount, column[count - 1]);
}

// Whether any watched bit of samples first ... first + count - 1 differs from the sample
// before it. `maskWords` repeats the watched bits of a sample over count samples; count x
// stride is a multiple of 8, and first >= 1.
bool BlockHasChange(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
                    const uint64_t* maskWords) {
    const uint8_t* current = buffer + static_cast<size_t>(first) * stride;
    const uint8_t* previous = current - stride;
    const size_t words = count * stride / 8;
    uint64_t differences = 0;
    for (size_t k = 0; k < words; ++k) {
        differences |= (LoadWord(current + 8 * k) ^ LoadWord(previous + 8 * k)) & maskWords[k];
    }
    return differences != 0;
}

// Groups the watched channels by sample byte, ordered by byte.
std::vector<WatchedColumn> MakeColumns(const std::vector<uint32_t>& watchedChannels,
                                       CaptureEdges& edges) {
    std::vector<WatchedColumn> columns;
    for (uint32_t channel : watchedChannels) {
        ChannelEdges& target = edges.channels[channel];
        if (target.watched) {
            continue;
        }
        target.watched = true;
        const uint32_t byteIndex = channel / 8;
        auto found = std::find_if(columns.begin(), columns.end(),
                                  [&](const WatchedColumn& c) { return c.byteIndex == byteIndex; });
        if (found == columns.end()) {
            columns.push_back(WatchedColumn{byteIndex, 0, {}});
            found = columns.end() - 1;
        }
        const uint8_t bit = static_cast<uint8_t>(channel % 8);
        found->mask = static_cast<uint8_t>(found->mask | (1u << bit));
        found->channels.push_back(ChannelOutput{bit, 0, &target.toggles, 0});
    }
    std::sort(columns.begin(), columns.end(), [](const WatchedColumn& a, const WatchedColumn& b) {
        return a.byteIndex < b.byteIndex;
    });
    return columns;
}

} // namespace

void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<uint32_t>& watchedChannels, CaptureEdges& edges) {
    edges.sampleCount = info.sampleCount;
    edges.channels.assign(info.channelCount, ChannelEdges{false, 0, {}});
    std::vector<WatchedColumn> columns = MakeColumns(watchedChannels, edges);
    if (info.sampleCount == 0 || columns.empty()) {
        return;
    }
    const size_t stride = info.bytesPerSample;
    for (WatchedColumn& watched : columns) {
        for (ChannelOutput& output : watched.channels) {
            output.level = (buffer[watched.byteIndex] >> output.bit) & 1u;
            edges.channels[watched.byteIndex * 8 + output.bit].initialLevel = output.level;
        }
    }

    // Block length: a whole number of level words, and count x stride a multiple of 8.
    const uint32_t blockSamples = std::max<uint32_t>(
        kWordSamples, static_cast<uint32_t>(kBlockBytes / stride) / kWordSamples * kWordSamples);
    const bool testBlocks = stride <= kMaxTestedSampleBytes;
    std::vector<uint64_t> maskWords;
    if (testBlocks) {
        std::vector<uint8_t> sampleMask(stride, 0);
        for (const WatchedColumn& watched : columns) {
            sampleMask[watched.byteIndex] = watched.mask;
        }
        std::vector<uint8_t> maskBytes(blockSamples * stride);
        for (size_t i = 0; i < maskBytes.size(); ++i) {
            maskBytes[i] = sampleMask[i % stride];
        }
        maskWords.resize(maskBytes.size() / 8);
        std::memcpy(maskWords.data(), maskBytes.data(), maskBytes.size());
    }
    std::vector<uint8_t> column(blockSamples);

    // After a block with changes the next one is likely to have some too: scan it directly
    // rather than test it first.
    bool lastBlockChanged = true;
    for (uint32_t first = 0; first < info.sampleCount;) {
        const uint32_t count = std::min(blockSamples, info.sampleCount - first);
        const bool wholeBlock = count == blockSamples;
        if (testBlocks && wholeBlock && first != 0 && !lastBlockChanged &&
            !BlockHasChange(buffer, stride, first, count, maskWords.data())) {
            first += count;
            continue;
        }
        const uint32_t wordCount = (count + kWordSamples - 1) / kWordSamples;
        bool changed = false;
        for (WatchedColumn& watched : columns) {
            GatherColumn(buffer, stride, watched.byteIndex, first, count, wordCount * kWordSamples,
                         column.data());
            changed = EmitColumn(watched, column.data(), wordCount, first) || changed;
        }
        lastBlockChanged = changed;
        first += count;
    }
    for (WatchedColumn& watched : columns) {
        for (ChannelOutput& output : watched.channels) {
            output.toggles->resize(output.count);
        }
    }
}

LevelCursor MakeLevelCursor(const ChannelEdges& channel) {
    return LevelCursor{channel.toggles.data(), channel.toggles.size(), 0, channel.initialLevel};
}
