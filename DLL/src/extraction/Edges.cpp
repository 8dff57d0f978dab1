// The extraction's driver and the edge scans: the walk over the capture in blocks, the
// columns of watched channels, the choice of the forms of the steps and the state the steps
// share. The steps themselves are in a file per instruction set (EdgeSteps.h lists them).
#include "CpuFeatures.h"
#include "EdgeSteps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The capture is walked in blocks of whole samples. A block whose watched bits equal those of
// the sample before it everywhere is skipped after a cheap word-wise test of the raw bytes;
// any other block has its watched bytes gathered into columns (one byte a sample), which turn
// into 64-sample level words per channel and from there into toggle positions.

namespace {

// Bytes of a block, roughly: small enough that a block and its mask stay in the first-level
// cache, large enough that the per-block work is small beside the scan.
constexpr uint32_t kBlockBytes = 4096;

// Blocks scanned in one go right after a block with changes: longer gathers keep the reads
// of the buffer streaming while the columns are worked on.
constexpr uint32_t kScanBlocks = 16;

// Samples wider than this are not tested block-wise: scanning their few watched bytes then
// costs less than testing all of their bytes.
constexpr uint32_t kMaxTestedSampleBytes = 16;

// One byte of the sample with watched channels, and those channels.
struct WatchedColumn {
    uint32_t byteIndex;
    uint8_t mask;
    std::vector<ChannelOutput> channels;
};

// The steps of one set of forms. The block test for a sample width, where there is one,
// stands in for the general one.
struct ExtractionSteps {
    BlockTest blockTest;
    WidthBlockTestFor widthBlockTestFor; // nullptr: none
    GatherStep gather;                   // nullptr: byte by byte
    EmitStep emitColumn;
    uint32_t* (*scanEdges)(EdgeScan& scan, uint32_t wordCount, uint32_t* out);
};

// Which files the build compiles is set in DLL/CMakeLists.txt; each form that it leaves out
// falls back to the one before.
constexpr ExtractionSteps kPortableSteps{&BlockHasChangePortable, nullptr, nullptr,
                                         &EmitColumnPortable, &ScanEdgesPortable};
#if defined(EDGES_HAVE_SSE2)
constexpr ExtractionSteps kSse2Steps{&BlockHasChangeSse2, nullptr, nullptr, &EmitColumnSse2,
                                     &ScanEdgesPortable};
#else
constexpr ExtractionSteps kSse2Steps = kPortableSteps;
#endif
#if defined(EDGES_HAVE_SSSE3)
constexpr ExtractionSteps kSsse3Steps{kSse2Steps.blockTest, nullptr, &GatherShuffledSsse3,
                                      kSse2Steps.emitColumn, &ScanEdgesPortable};
#else
constexpr ExtractionSteps kSsse3Steps = kSse2Steps;
#endif
#if defined(EDGES_HAVE_AVX512)
constexpr ExtractionSteps kAvx512Steps{kSsse3Steps.blockTest, &BlockTestAvx512For,
                                       kSsse3Steps.gather, &EmitColumnAvx512, &ScanEdgesAvx512};
#else
constexpr ExtractionSteps kAvx512Steps = kSsse3Steps;
#endif

const ExtractionSteps& StepsFor(ExtractionForms forms) {
    switch (forms) {
    case kFormsAvx512:
        return kAvx512Steps;
    case kFormsSsse3:
        return kSsse3Steps;
    case kFormsSse2:
        return kSse2Steps;
    case kFormsPortable:
        break;
    }
    return kPortableSteps;
}

// The best forms the processor runs among those the build has.
ExtractionForms QueryBestForms() {
    ExtractionForms best = kFormsPortable;
#if defined(EDGES_HAVE_SSE2)
    best = kFormsSse2; // part of every x86-64 processor
#endif
#if defined(EDGES_HAVE_SSSE3)
    const CpuFeatures features = QueryCpuFeatures();
    if (features.ssse3) {
        best = kFormsSsse3;
    }
#if defined(EDGES_HAVE_AVX512)
    if (best == kFormsSsse3 && features.avx512) {
        best = kFormsAvx512;
    }
#endif
#endif
    return best;
}

// Groups the channels asked for by sample byte, ordered by byte, each channel once with
// every form asked for it. Sizes the level words asked for.
std::vector<WatchedColumn> MakeColumns(const std::vector<ChannelRequest>& requests,
                                       CaptureEdges& edges) {
    std::vector<uint8_t> forms(edges.channels.size(), 0);
    for (const ChannelRequest& request : requests) {
        forms[request.channel] = static_cast<uint8_t>(forms[request.channel] | request.forms);
    }
    const uint32_t wordCount = LevelWordCount(edges.sampleCount);
    std::vector<WatchedColumn> columns;
    for (const ChannelRequest& request : requests) {
        const uint32_t channel = request.channel;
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
        uint64_t* levelWords = nullptr;
        if ((forms[channel] & kChannelLevelWords) != 0) {
            target.levelWords.resize(wordCount);
            levelWords = target.levelWords.data();
        }
        std::vector<uint32_t>* toggles =
            (forms[channel] & kChannelToggles) != 0 ? &target.toggles : nullptr;
        found->channels.push_back(
            ChannelOutput{bit, 0, toggles, nullptr, nullptr, levelWords, 0, 0});
    }
    std::sort(columns.begin(), columns.end(), [](const WatchedColumn& a, const WatchedColumn& b) {
        return a.byteIndex < b.byteIndex;
    });
    return columns;
}

// Copies byte `byteIndex` of samples first ... first + count - 1 into `column` and repeats the
// last one up to a whole number of level words, so the padding shows no change. `gather`
// copies what it can first (nullptr: nothing).
void GatherColumn(const uint8_t* buffer, size_t stride, uint32_t byteIndex, uint32_t first,
                  uint32_t count, uint32_t paddedCount, uint8_t* column, GatherStep gather) {
    const uint8_t* samples = buffer + static_cast<size_t>(first) * stride;
    uint32_t i = 0;
    if (gather != nullptr) {
        i = gather(samples, stride, byteIndex, count, column);
    }
    const uint8_t* source = samples + i * stride + byteIndex;
    // Eight at a time: the loop overhead would otherwise cost as much as the copies.
    for (; i + 8 <= count; i += 8, source += 8 * stride) {
        for (uint32_t k = 0; k < 8; ++k) {
            column[i + k] = source[k * stride];
        }
    }
    for (; i < count; ++i, source += stride) {
        *(column + i) = *source;
    }
    std::fill(column + count, column + paddedCount, column[count - 1]);
}

} // namespace

// Makes room for the toggles of the level word at sample `base`. Sizing (not only reserving)
// lets the writer store through a plain pointer; the final resize trims the surplus. Once a
// sixty-fourth of the capture is behind, the list grows straight to the length its density
// so far projects for the whole capture, which spares dense captures most regrowths and
// their copies; before that, and whenever the projection falls short, it doubles.
void GrowToggles(ChannelOutput& output, uint32_t base, uint32_t sampleCount) {
    std::vector<uint32_t>& toggles = *output.toggles;
    const size_t count =
        output.next != nullptr ? static_cast<size_t>(output.next - toggles.data()) : 0;
    size_t length = std::max<size_t>({2 * toggles.size(), count + kLevelWordSamples, 1024});
    const uint64_t covered = uint64_t{base} + kLevelWordSamples;
    if (covered >= sampleCount / 64) {
        const uint64_t projected = count * uint64_t{sampleCount} / covered * 9 / 8;
        length = std::max<size_t>(length,
                                  std::min<uint64_t>(projected, sampleCount) + kLevelWordSamples);
    }
    toggles.resize(length);
    output.next = toggles.data() + count;
    output.roomEnd = toggles.data() + (length - kLevelWordSamples);
}

namespace {

// Starts every watched channel: its level at sample 0 and room for its first toggles.
void StartChannels(const uint8_t* buffer, uint32_t sampleCount, std::vector<WatchedColumn>& columns,
                   CaptureEdges& edges) {
    for (WatchedColumn& watched : columns) {
        for (ChannelOutput& output : watched.channels) {
            if (output.toggles != nullptr) {
                GrowToggles(output, 0, sampleCount);
            }
            output.level = (buffer[watched.byteIndex] >> output.bit) & 1u;
            edges.channels[watched.byteIndex * 8 + output.bit].initialLevel = output.level;
        }
    }
}

// Whether a block of samples holds a change of a watched bit: the test of the forms in use,
// for the sample width where they have one, over the watched bits repeated for a block.
struct BlockTester {
    const uint8_t* buffer;
    size_t stride;
    std::vector<uint64_t> maskWords; // the watched bits of a block's samples
    WidthBlockTest widthTest;        // nullptr: the general test
    BlockTest generalTest;
};

BlockTester MakeBlockTester(const uint8_t* buffer, size_t stride, uint32_t blockSamples,
                            const std::vector<WatchedColumn>& columns,
                            const ExtractionSteps& steps) {
    BlockTester tester{buffer, stride, {}, nullptr, steps.blockTest};
    std::vector<uint8_t> sampleMask(stride, 0);
    for (const WatchedColumn& watched : columns) {
        sampleMask[watched.byteIndex] = watched.mask;
    }
    std::vector<uint8_t> maskBytes(blockSamples * stride);
    for (size_t i = 0; i < maskBytes.size(); ++i) {
        maskBytes[i] = sampleMask[i % stride];
    }
    tester.maskWords.resize(maskBytes.size() / 8);
    std::memcpy(tester.maskWords.data(), maskBytes.data(), maskBytes.size());
    if (steps.widthBlockTestFor != nullptr) {
        tester.widthTest = steps.widthBlockTestFor(stride);
    }
    return tester;
}

inline bool BlockHasChange(const BlockTester& tester, uint32_t first, uint32_t count) {
    if (tester.widthTest != nullptr) {
        return tester.widthTest(tester.buffer, first, count,
                                reinterpret_cast<const uint8_t*>(tester.maskWords.data()));
    }
    return tester.generalTest(tester.buffer, tester.stride, first, count, tester.maskWords.data());
}

// Walks the capture in blocks and hands each block with changes to the columns' steps. A
// block whose watched bits equal those of the sample before it everywhere is skipped after
// the block test; after a block with changes the next ones are likely to have some too, so
// a span of blocks is scanned directly rather than tested first.
void WalkBlocks(const SampleBufferInfo& info, const uint8_t* buffer,
                std::vector<WatchedColumn>& columns, const ExtractionSteps& steps) {
    const size_t stride = info.bytesPerSample;
    // Block length: a whole number of level words, so count x stride is a multiple of 64.
    const uint32_t blockSamples =
        std::max<uint32_t>(kLevelWordSamples, static_cast<uint32_t>(kBlockBytes / stride) /
                                                  kLevelWordSamples * kLevelWordSamples);
    const bool testBlocks = stride <= kMaxTestedSampleBytes;
    const BlockTester tester = testBlocks
                                   ? MakeBlockTester(buffer, stride, blockSamples, columns, steps)
                                   : BlockTester{buffer, stride, {}, nullptr, steps.blockTest};
    const uint32_t scanSamples = kScanBlocks * blockSamples;
    std::vector<uint8_t> column(scanSamples);
    bool lastBlockChanged = true;
    for (uint32_t first = 0; first < info.sampleCount;) {
        uint32_t count = std::min(blockSamples, info.sampleCount - first);
        if (lastBlockChanged) {
            count = std::min(scanSamples, info.sampleCount - first);
        } else if (testBlocks && count == blockSamples && !BlockHasChange(tester, first, count)) {
            first += count;
            continue;
        }
        const uint32_t wordCount = (count + kLevelWordSamples - 1) / kLevelWordSamples;
        bool changed = false;
        for (WatchedColumn& watched : columns) {
            GatherColumn(buffer, stride, watched.byteIndex, first, count,
                         wordCount * kLevelWordSamples, column.data(), steps.gather);
            changed = steps.emitColumn(watched.channels.data(), watched.channels.size(),
                                       column.data(), wordCount, first, info.sampleCount) ||
                      changed;
        }
        lastBlockChanged = changed;
        first += count;
    }
}

// Ends every watched channel: its toggle list trimmed to its toggles, its toggle count, and
// its level words past the last block with changes.
void FinishChannels(uint32_t sampleCount, std::vector<WatchedColumn>& columns,
                    CaptureEdges& edges) {
    for (WatchedColumn& watched : columns) {
        for (ChannelOutput& output : watched.channels) {
            ChannelEdges& target = edges.channels[watched.byteIndex * 8 + output.bit];
            target.toggleCount = output.toggleCount;
            if (output.toggles != nullptr) {
                output.toggles->resize(static_cast<size_t>(output.next - output.toggles->data()));
                target.toggleCount = output.toggles->size();
            }
            if (output.levelWords != nullptr) {
                FillLevelWords(output, LevelWordCount(sampleCount));
            }
        }
    }
}

} // namespace

void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<ChannelRequest>& requests, ExtractionForms forms,
                  CaptureEdges& edges) {
    edges.sampleCount = info.sampleCount;
    edges.forms = forms;
    // Entries only up to the highest watched channel: a valid description may declare
    // billions of channels (an empty capture of very wide samples), of which a slot watches
    // at most a few.
    uint32_t entries = 0;
    for (const ChannelRequest& request : requests) {
        entries = std::max(entries, request.channel + 1);
    }
    edges.channels.assign(entries, ChannelEdges{false, 0, {}, {}, 0});
    std::vector<WatchedColumn> columns = MakeColumns(requests, edges);
    if (info.sampleCount == 0 || columns.empty()) {
        return;
    }
    StartChannels(buffer, info.sampleCount, columns, edges);
    WalkBlocks(info, buffer, columns, StepsFor(forms));
    FinishChannels(info.sampleCount, columns, edges);
}

void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<uint32_t>& watchedChannels, ExtractionForms forms,
                  CaptureEdges& edges) {
    std::vector<ChannelRequest> requests;
    requests.reserve(watchedChannels.size());
    for (uint32_t channel : watchedChannels) {
        requests.push_back(ChannelRequest{channel, kChannelToggles | kChannelLevelWords});
    }
    ExtractEdges(info, buffer, requests, forms, edges);
}

EdgeScan MakeEdgeScan(const CaptureEdges& edges, const ChannelEdges& channel, uint8_t level) {
    const uint32_t wordCount = LevelWordCount(edges.sampleCount);
    const uint64_t* words = channel.levelWords.data();
    return EdgeScan{words,
                    wordCount,
                    0,
                    wordCount > 0 ? LevelBefore(words, 0) : 0,
                    level != 0 ? ~uint64_t{0} : 0,
                    ~uint64_t{0},
                    StepsFor(edges.forms).scanEdges};
}

void SeekEdgeScan(EdgeScan& scan, uint32_t sample) {
    const uint32_t word = sample / kLevelWordSamples;
    scan.carry = LevelBefore(scan.levelWords, word);
    scan.nextWord = word;
    scan.keepInNextWord = ~uint64_t{0} << (sample % kLevelWordSamples);
}

ExtractionForms BestExtractionForms() {
    // The processor does not change while the process runs.
    static const ExtractionForms best = QueryBestForms();
    return best;
}

const char* ExtractionFormsName(ExtractionForms forms) {
    switch (forms) {
    case kFormsAvx512:
        return "avx512";
    case kFormsSsse3:
        return "ssse3";
    case kFormsSse2:
        return "sse2";
    case kFormsPortable:
        break;
    }
    return "portable";
}

ExtractionForms InitialExtractionForms() {
    const ExtractionForms best = BestExtractionForms();
    const char* cap = std::getenv("LOGIC_DECODER_EXTRACTION_FORMS");
    if (cap == nullptr) {
        return best;
    }
    for (const ExtractionForms forms : {kFormsPortable, kFormsSse2, kFormsSsse3, kFormsAvx512}) {
        if (std::string_view(cap) == ExtractionFormsName(forms)) {
            return std::min(forms, best);
        }
    }
    return best; // an unknown name caps nothing
}
