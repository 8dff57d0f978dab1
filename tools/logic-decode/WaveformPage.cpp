// Writes the waveform page: one HTML file holding the decoded slots' channels as toggle
// lists, the records, the frames and the page's own script and style, so that it opens in
// any browser without a network. Everything taken from the capture (channel names, record
// values, the file's name) travels base64-encoded inside the scripts' data blocks and
// reaches the page only as text (textContent, canvas text), never as markup.
#include "LogicDecode.h"

#include "DecoderLibrary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <unordered_map>

extern const char kWaveformPageScript[];
extern const char kWaveformPageStyle[];

namespace {

// Toggles kept for the page, all channels together: beyond this, a channel's toggles are
// coarsened (Coarsen) so that the page stays loadable.
constexpr size_t kMaxPageToggles = size_t{32} << 20;

// LEB128: seven bits a byte, low first, the high bit set on all but the last.
void AppendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// The toggles of each channel: the samples at which its level differs from the sample before.
void ExtractToggles(const Capture& capture, const std::vector<uint32_t>& channels,
                    std::vector<std::vector<uint32_t>>& toggles, std::vector<uint8_t>& initial) {
    const size_t unit = capture.info.bytesPerSample;
    const size_t samples = capture.info.sampleCount;
    const uint8_t* bytes = CaptureSamples(capture);
    toggles.assign(channels.size(), {});
    initial.assign(channels.size(), 0);
    for (size_t byte = 0; byte < unit && samples > 0; ++byte) {
        // The channels of this byte: their bits and where their lists are.
        uint8_t mask = 0;
        std::vector<size_t> listOfBit(8, channels.size());
        for (size_t k = 0; k < channels.size(); ++k) {
            const uint32_t bit = channels[k] - 1;
            if (bit / 8 == byte) {
                mask = static_cast<uint8_t>(mask | 1u << (bit % 8));
                listOfBit[bit % 8] = k;
                initial[k] = static_cast<uint8_t>(bytes[byte] >> (bit % 8) & 1);
            }
        }
        if (mask == 0) {
            continue;
        }
        const uint64_t maskWord = mask * uint64_t{0x0101010101010101};
        for (size_t t = 1; t < samples;) {
            // One byte a sample: eight samples at once while the lines keep their levels.
            if (unit == 1 && t + 8 <= samples) {
                uint64_t now = 0;
                uint64_t before = 0;
                std::memcpy(&now, bytes + t, 8);
                std::memcpy(&before, bytes + t - 1, 8);
                if (((now ^ before) & maskWord) == 0) {
                    t += 8;
                    continue;
                }
            }
            unsigned changed = (bytes[t * unit + byte] ^ bytes[(t - 1) * unit + byte]) & mask;
            for (unsigned bit = 0; changed != 0; ++bit, changed >>= 1) {
                if ((changed & 1) != 0) {
                    toggles[listOfBit[bit]].push_back(static_cast<uint32_t>(t));
                }
            }
            ++t;
        }
    }
}

// Fewer toggles for a line that toggles more than the page can hold: the toggles within each
// cell of `cell` samples become one toggle (an odd count) or two (an even count) at the
// cell's start, so the level after each cell stays right and a busy cell still shows as busy.
std::vector<uint32_t> Coarsen(const std::vector<uint32_t>& toggles, uint64_t cell) {
    std::vector<uint32_t> coarse;
    for (size_t i = 0; i < toggles.size();) {
        const uint64_t cellStart = toggles[i] / cell * cell;
        size_t j = i;
        while (j < toggles.size() && toggles[j] < cellStart + cell) {
            ++j;
        }
        coarse.push_back(static_cast<uint32_t>(cellStart));
        if ((j - i) % 2 == 0) {
            coarse.push_back(static_cast<uint32_t>(cellStart));
        }
        i = j;
    }
    return coarse;
}

void AppendBase64(std::ofstream& file, const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(std::min<size_t>(bytes.size(), size_t{3} << 20) / 3 * 4 + 8);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t word = uint32_t{data[i]} << 16 |
                              (left > 1 ? uint32_t{data[i + 1]} << 8 : 0) |
                              (left > 2 ? data[i + 2] : 0);
        text += kDigits[word >> 18 & 63];
        text += kDigits[word >> 12 & 63];
        text += left > 1 ? kDigits[word >> 6 & 63] : '=';
        text += left > 2 ? kDigits[word & 63] : '=';
        if (text.size() >= (size_t{4} << 20)) {
            file << text;
            text.clear();
        }
    }
    file << text;
}

void WriteDataBlock(std::ofstream& file, const char* id, const std::string& bytes) {
    file << "<script type=\"application/octet-stream\" id=\"" << id << "\">";
    AppendBase64(file, bytes);
    file << "</script>\n";
}

// The page's data: its description as JSON, the channels' toggles, the records and frames.
struct PageData {
    std::string meta;
    std::string toggles;
    std::string records;
    std::string values; // the distinct value texts, each ended by a zero byte
    std::string frames;
};

void DescribeChannels(const Capture& capture, const std::vector<uint32_t>& channels,
                      PageData& data) {
    std::vector<std::vector<uint32_t>> toggles;
    std::vector<uint8_t> initial;
    ExtractToggles(capture, channels, toggles, initial);
    const size_t share =
        std::max<size_t>(kMaxPageToggles / std::max<size_t>(channels.size(), 1), size_t{1} << 20);
    data.meta += ",\"channels\":[";
    for (size_t k = 0; k < channels.size(); ++k) {
        uint64_t cell = 1;
        while (toggles[k].size() > share) {
            cell *= 2;
            toggles[k] = Coarsen(toggles[k], cell);
        }
        uint32_t previous = 0;
        for (const uint32_t toggle : toggles[k]) {
            AppendVarint(data.toggles, toggle - previous);
            previous = toggle;
        }
        const uint32_t channel = channels[k];
        data.meta += k == 0 ? "{" : ",{";
        data.meta += "\"number\":" + std::to_string(channel) + ",\"name\":";
        AppendJsonString(data.meta, capture.channelNames[channel - 1]);
        data.meta += ",\"initial\":" + std::to_string(initial[k]) +
                     ",\"toggles\":" + std::to_string(toggles[k].size()) +
                     ",\"cell\":" + std::to_string(cell) + "}";
        std::vector<uint32_t>().swap(toggles[k]);
    }
    data.meta += "]";
}

// Records as columns: starts (differences), lengths, types, slots, channels, value numbers
// and frames, each a varint or a byte a record.
void DescribeRecords(const std::vector<DecodedRecord>& records, const RecordContext& context,
                     PageData& data) {
    std::unordered_map<std::string, uint32_t> valueNumbers;
    std::string starts, lengths, types, slots, channels, values, frames;
    uint32_t previous = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const DecodedRecord& record = records[i];
        const uint32_t start = RecordStart(record);
        AppendVarint(starts, start - previous);
        previous = start;
        AppendVarint(lengths, RecordLength(record));
        types += static_cast<char>(record.type);
        slots += static_cast<char>(record.color);
        channels += static_cast<char>(record.channel);
        const auto [entry, added] =
            valueNumbers.emplace(RecordValue(record), static_cast<uint32_t>(valueNumbers.size()));
        if (added) {
            data.values += entry->first;
            data.values += '\0';
        }
        AppendVarint(values, entry->second);
        AppendVarint(frames, i < context.frames.size() ? context.frames[i] : 0);
    }
    data.records = starts + lengths + types + slots + channels + values + frames;
    data.meta += ",\"records\":" + std::to_string(records.size()) +
                 ",\"values\":" + std::to_string(valueNumbers.size());
}

// Each slot's frames as spans: the first and last sample of each frame's records.
void DescribeFrames(const std::vector<DecodedRecord>& records, const RecordContext& context,
                    const std::vector<std::vector<uint32_t>>& slotChannels, PageData& data) {
    std::vector<std::vector<std::pair<uint64_t, uint64_t>>> spans(context.slots.size());
    for (size_t i = 0; i < records.size() && i < context.frames.size(); ++i) {
        const uint32_t slot = records[i].color;
        const uint32_t frame = context.frames[i];
        if (slot < 1 || slot > spans.size() || frame == 0) {
            continue;
        }
        auto& list = spans[slot - 1];
        if (list.size() < frame) {
            list.resize(frame, {UINT64_MAX, 0});
        }
        auto& span = list[frame - 1];
        span.first = std::min<uint64_t>(span.first, RecordStart(records[i]));
        span.second = std::max(span.second, RecordEnd(records[i]));
    }
    data.meta += ",\"slots\":[";
    for (size_t s = 0; s < context.slots.size(); ++s) {
        data.meta += s == 0 ? "{" : ",{";
        data.meta += "\"slot\":" + std::to_string(s + 1) + ",\"interpreter\":";
        AppendJsonString(data.meta, context.slots[s].interpreter);
        data.meta += ",\"channels\":[";
        for (size_t c = 0; c < slotChannels[s].size(); ++c) {
            data.meta += c == 0 ? "" : ",";
            data.meta += std::to_string(slotChannels[s][c]);
        }
        data.meta += "],\"frames\":" + std::to_string(spans[s].size()) + "}";
        for (const auto& [first, last] : spans[s]) {
            AppendVarint(data.frames, first);
            AppendVarint(data.frames, last - first);
        }
    }
    data.meta += "]";
}

std::string DescribeTypes() {
    std::string types = ",\"types\":{";
    bool first = true;
    for (uint32_t type = 0; type < 256; ++type) {
        const char* name = quor_record_type_name(type);
        if (name != nullptr) {
            types += (first ? "\"" : ",\"") + std::to_string(type) + "\":\"" + name + "\"";
            first = false;
        }
    }
    return types + "}";
}

constexpr const char* kPageHead = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>logic-decode</title>
<style>
)page";

constexpr const char* kPageBody = R"page(</style>
</head>
<body>
<header id="toolbar">
  <strong id="title">logic-decode</strong>
  <span id="range"></span>
  <button id="fit" type="button" title="Show the whole capture (or double-click the lanes)">Whole capture</button>
  <span id="hint">wheel: zoom, drag: pan, click a row: go to its record</span>
</header>
<main>
  <div id="lanes"><canvas id="view"></canvas></div>
  <aside id="table">
    <div id="table-head" class="row head"><span>#</span><span>time</span><span>slot</span><span>type</span><span>value</span><span>frame</span></div>
    <div id="table-body"><div id="table-spacer"></div><div id="table-rows"></div></div>
  </aside>
</main>
)page";

} // namespace

bool WriteWaveformPage(const std::string& path, const std::string& title, const Capture& capture,
                       const std::vector<DecodedRecord>& records, const RecordContext& context,
                       const std::vector<std::vector<uint32_t>>& slotChannels, Failure& failure) {
    std::vector<uint32_t> channels;
    for (const std::vector<uint32_t>& slot : slotChannels) {
        for (const uint32_t channel : slot) {
            if (std::find(channels.begin(), channels.end(), channel) == channels.end()) {
                channels.push_back(channel);
            }
        }
    }
    PageData data;
    try {
        data.meta = "{\"title\":";
        AppendJsonString(data.meta, title);
        data.meta += ",\"sampleRate\":" + std::to_string(capture.sampleRate) +
                     ",\"sampleCount\":" + std::to_string(capture.info.sampleCount);
        DescribeChannels(capture, channels, data);
        DescribeRecords(records, context, data);
        DescribeFrames(records, context, slotChannels, data);
        data.meta += DescribeTypes() + "}";
    } catch (const std::bad_alloc&) {
        return Fail(failure, kExitOutputFailed, path + ": not enough memory for the page");
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return Fail(failure, kExitOutputFailed, path + ": cannot be written");
    }
    file << kPageHead << kWaveformPageStyle << kPageBody;
    WriteDataBlock(file, "data-meta", data.meta);
    WriteDataBlock(file, "data-toggles", data.toggles);
    WriteDataBlock(file, "data-records", data.records);
    WriteDataBlock(file, "data-values", data.values);
    WriteDataBlock(file, "data-frames", data.frames);
    file << "<script>\n" << kWaveformPageScript << "</script>\n</body>\n</html>\n";
    file.close();
    if (!file) {
        return Fail(failure, kExitOutputFailed, path + ": cannot be written");
    }
    return true;
}
