// Names, times and frames of records, and the summaries of frames.
#include "RecordShape.h"

#include "DecoderLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A SPI bus without a chip select: words more than this many word times apart are frames
// of their own.
constexpr uint64_t kSpiPauseWords = 8;

// CAN: after the acknowledge slot come its delimiter and seven end-of-frame bits; a form
// error inside them is the frame's own.
constexpr uint64_t kCanBitsAfterAck = 8;

struct LineState {
    uint32_t channel = 0;
    uint32_t frame = 0;
    uint64_t end = 0;
    uint64_t length = 0;
};

struct SlotState {
    uint32_t frames = 0; // frames begun so far
    bool open = false;   // a frame is under way that the next record may continue
    uint64_t end = 0;    // the last sample of the open frame's records
    uint32_t lastStart = 0;
    uint64_t shortestWord = 0;    // SPI without a chip select: the shortest whole word
    bool acknowledged = false;    // CAN: the open frame's acknowledge slot has passed
    bool fd = false;              // CAN: the open frame is a CAN FD one (an ACK slot of two bits)
    std::vector<LineState> lines; // UART: each line's bursts
};

bool IsCanFault(uint32_t type) {
    return type == QUOR_RECORD_STUFF_ERROR || type == QUOR_RECORD_FORM_ERROR;
}

uint32_t Begin(SlotState& state) {
    state.open = true;
    state.acknowledged = false;
    state.fd = false;
    return ++state.frames;
}

uint32_t Continue(SlotState& state) {
    return state.open ? state.frames : Begin(state);
}

uint32_t UartFrame(SlotState& state, const DecodedRecord& record) {
    LineState* line = nullptr;
    for (LineState& known : state.lines) {
        line = known.channel == record.channel ? &known : line;
    }
    const uint64_t start = RecordStart(record);
    // A burst goes on while the idle time before a frame is less than one frame time.
    if (line == nullptr || start > line->end + line->length) {
        if (line == nullptr) {
            state.lines.push_back(LineState{record.channel, 0, 0, 0});
            line = &state.lines.back();
        }
        line->frame = ++state.frames;
    }
    line->end = RecordEnd(record);
    line->length = RecordLength(record);
    return line->frame;
}

uint32_t SpiFrame(SlotState& state, const DecodedRecord& record, bool selectLine) {
    const uint32_t start = RecordStart(record);
    bool begins = !state.open;
    if (!begins && selectLine) {
        // A selection's words follow each other without a gap; the next selection's first
        // word starts at its assertion, after the release.
        begins = start > state.end + 1;
    } else if (!begins && start != state.lastStart) {
        // Without a chip select a word starts right after the one before, so a pause is the
        // part of its length beyond a word's (the second line's word shares the start).
        const uint64_t word = std::max<uint64_t>(state.shortestWord, 1);
        begins = RecordLength(record) > (kSpiPauseWords + 1) * word;
    }
    const uint32_t frame = begins ? Begin(state) : state.frames;
    state.end = begins ? RecordEnd(record) : std::max(state.end, RecordEnd(record));
    state.lastStart = start;
    return frame;
}

uint32_t CanFrame(SlotState& state, const DecodedRecord& record) {
    const uint32_t type = record.type;
    if (type == QUOR_RECORD_CAN_IDENTIFIER || type == QUOR_RECORD_CAN_EXTENDED_IDENTIFIER) {
        return Begin(state);
    }
    if (type == QUOR_RECORD_CAN_FD_FRAME) {
        const uint32_t frame = Continue(state);
        state.fd = true;
        return frame;
    }
    if (IsCanFault(type)) {
        // A fault ends its frame; one after the frame's end is a frame of its own (a fault
        // before the FDF bit leaves only its record).
        const bool own = state.open && (!state.acknowledged || RecordStart(record) <= state.end);
        const uint32_t frame = own ? state.frames : Begin(state);
        state.open = false;
        return frame;
    }
    if (type == QUOR_RECORD_CAN_ACK || type == QUOR_RECORD_CAN_NO_ACK) {
        const uint32_t frame = Continue(state);
        state.acknowledged = true;
        const uint32_t bit = RecordLength(record) / (state.fd ? 2 : 1);
        state.end = RecordEnd(record) + kCanBitsAfterAck * std::max<uint32_t>(bit, 1);
        return frame;
    }
    if (type == QUOR_RECORD_CAN_REMOTE_REQUEST || type == QUOR_RECORD_CAN_DLC ||
        type == QUOR_RECORD_DATA || type == QUOR_RECORD_CAN_CRC || type == QUOR_RECORD_CRC_ERROR) {
        return Continue(state);
    }
    // A kind of record this table does not know: a frame of its own.
    const uint32_t frame = Begin(state);
    state.open = false;
    return frame;
}

uint32_t FrameOf(SlotState& state, const SlotShape* shape, const DecodedRecord& record) {
    const FrameRule rule = shape != nullptr ? shape->frames : FrameRule::kEachRecord;
    switch (rule) {
    case FrameRule::kI2cTransaction: {
        if (record.type == QUOR_RECORD_START) {
            return Begin(state);
        }
        const uint32_t frame = Continue(state);
        state.open = record.type != QUOR_RECORD_STOP;
        return frame;
    }
    case FrameRule::kOneWireReset:
        return record.type == QUOR_RECORD_RESET_PRESENCE ||
                       record.type == QUOR_RECORD_RESET_NO_PRESENCE
                   ? Begin(state)
                   : Continue(state);
    case FrameRule::kSpiSelection:
        return SpiFrame(state, record, shape->selectLine);
    case FrameRule::kUartBurst:
        return UartFrame(state, record);
    case FrameRule::kCanFrame:
        return CanFrame(state, record);
    case FrameRule::kEachRecord:
        break;
    }
    return ++state.frames;
}

// "0x52" for a number shown in hex (also in the ASCII format, which shows numbers in hex),
// else the value as it is.
std::string NumberText(const DecodedRecord& record) {
    const std::string value = RecordValue(record);
    return record.text == QUOR_FORMAT_HEX || record.text == QUOR_FORMAT_ASCII ? "0x" + value
                                                                              : value;
}

// A record's part of its frame's summary; "" for the records that only bound a frame.
std::string SummaryText(const DecodedRecord& record) {
    const std::string value = RecordValue(record);
    switch (record.type) {
    case QUOR_RECORD_DATA:
        return value;
    case QUOR_RECORD_START:
    case QUOR_RECORD_STOP:
        return "";
    case QUOR_RECORD_REPEATED_START:
    case QUOR_RECORD_RESET_PRESENCE:
    case QUOR_RECORD_RESET_NO_PRESENCE:
    case QUOR_RECORD_CAN_REMOTE_REQUEST:
    case QUOR_RECORD_CAN_ACK:
    case QUOR_RECORD_CAN_NO_ACK:
    case QUOR_RECORD_CAN_FD_FRAME:
        return value;
    case QUOR_RECORD_ADDRESS_WRITE:
        return "W " + NumberText(record);
    case QUOR_RECORD_ADDRESS_READ:
        return "R " + NumberText(record);
    case QUOR_RECORD_CAN_IDENTIFIER:
    case QUOR_RECORD_CAN_EXTENDED_IDENTIFIER:
        return "ID " + NumberText(record);
    case QUOR_RECORD_CAN_DLC:
        return "DLC " + value;
    case QUOR_RECORD_CAN_CRC:
        return "CRC " + NumberText(record);
    default:
        // Faults, and kinds this summary does not know, by name with their value.
        return RecordTypeName(record.type) + (value.empty() ? "" : "(" + value + ")");
    }
}

// The items of one line of a frame (its channel), at most `maxItems`, then how many more.
// A record's words in a summary; data values stand one space apart, everything else
// ("W 0x52", "Sr", "DLC 5") two spaces from its neighbours.
struct SummaryItem {
    std::string text;
    bool value;
};

std::string JoinItems(const std::vector<SummaryItem>& items, size_t maxItems) {
    std::string text;
    for (size_t i = 0; i < items.size() && i < maxItems; ++i) {
        if (i > 0) {
            text += items[i].value && items[i - 1].value ? " " : "  ";
        }
        text += items[i].text;
    }
    if (items.size() > maxItems) {
        text += " ... (" + std::to_string(items.size() - maxItems) + " more)";
    }
    return text;
}

} // namespace

std::string RecordValue(const DecodedRecord& record) {
    size_t length = 0;
    while (length < sizeof record.value && record.value[length] != '\0') {
        ++length;
    }
    return std::string(record.value, length);
}

std::string RecordTypeName(uint32_t type) {
    const char* name = quor_record_type_name(type);
    return name != nullptr ? name : std::to_string(type);
}

std::vector<SlotShape> ShapeSlots(const SetupPlan& plan,
                                  const std::vector<InterpreterInfo>& catalogue) {
    std::vector<SlotShape> shapes;
    for (const uint32_t interpreter : plan.slots) {
        const InterpreterInfo* info = FindInterpreterNumbered(catalogue, interpreter);
        const std::string name = info != nullptr ? info->name : "";
        const ParameterValue* select =
            PlannedValue(plan, catalogue, interpreter, "Chip-Select (CS)");
        shapes.push_back(
            SlotShape{name, RulesOf(name).frames, select != nullptr && select->channel != 0});
    }
    return shapes;
}

std::vector<uint32_t> NumberFrames(const std::vector<DecodedRecord>& records,
                                   const std::vector<SlotShape>& slots) {
    std::vector<SlotState> states(256);
    for (const DecodedRecord& record : records) {
        if (record.type == QUOR_RECORD_DATA) {
            uint64_t& shortest = states[record.color].shortestWord;
            const uint64_t length = RecordLength(record);
            shortest = shortest == 0 ? length : std::min(shortest, length);
        }
    }
    std::vector<uint32_t> frames(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t slot = records[i].color;
        const SlotShape* shape = slot >= 1 && slot <= slots.size() ? &slots[slot - 1] : nullptr;
        frames[i] = FrameOf(states[slot], shape, records[i]);
    }
    return frames;
}

void AppendSeconds(std::string& out, uint64_t sample, uint32_t sampleRate) {
    if (sampleRate == 0) {
        return;
    }
    out += std::to_string(sample / sampleRate);
    uint64_t remainder = sample % sampleRate;
    if (remainder == 0) {
        return;
    }
    char digits[12];
    size_t used = 0;
    for (size_t d = 0; d < sizeof digits; ++d) {
        remainder *= 10;
        digits[d] = static_cast<char>('0' + remainder / sampleRate);
        remainder %= sampleRate;
        used = digits[d] != '0' ? d + 1 : used;
    }
    if (used > 0) {
        out += '.';
        out.append(digits, used);
    }
}

void AppendReadableTime(std::string& out, uint64_t sample, uint32_t sampleRate) {
    char text[48];
    if (sampleRate == 0) {
        std::snprintf(text, sizeof text, "sample %10llu", static_cast<unsigned long long>(sample));
        out += text;
        return;
    }
    struct Unit {
        double perSecond;
        const char* name; // two characters wide on a terminal
    };
    static constexpr Unit kUnits[] = {{1, "s "}, {1e3, "ms"}, {1e6, "\xC2\xB5s"}, {1e9, "ns"}};
    // The unit in which the time reads as at least 1; for time 0, in which a sample does.
    const double seconds = static_cast<double>(sample == 0 ? 1 : sample) / sampleRate;
    size_t u = 0;
    while (u + 1 < std::size(kUnits) && seconds * kUnits[u].perSecond < 1) {
        ++u;
    }
    // As many decimals as it takes to tell one sample from the next in this unit.
    const double samplePeriod = kUnits[u].perSecond / sampleRate;
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(samplePeriod))), 0, 9);
    const double value = static_cast<double>(sample) / sampleRate * kUnits[u].perSecond;
    std::snprintf(text, sizeof text, "%11.*f %s", decimals, value, kUnits[u].name);
    out += text;
}

void AppendResolvedSeconds(std::string& out, uint64_t sample, uint32_t sampleRate) {
    char text[48];
    if (sampleRate == 0) {
        std::snprintf(text, sizeof text, "sample %llu", static_cast<unsigned long long>(sample));
    } else {
        const int decimals = std::clamp(
            static_cast<int>(std::ceil(std::log10(static_cast<double>(sampleRate)))), 0, 12);
        std::snprintf(text, sizeof text, "%.*f s", decimals,
                      static_cast<double>(sample) / sampleRate);
    }
    out += text;
}

std::vector<FrameSummary> SummarizeFrames(const std::vector<DecodedRecord>& records,
                                          const std::vector<uint32_t>& frames,
                                          const std::vector<std::string>& channelNames,
                                          size_t maxItems) {
    // Frames of one slot may interleave (a UART slot's two lines), so the records are taken
    // frame by frame, in their order within each frame.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return records[a].color != records[b].color ? records[a].color < records[b].color
                                                    : frames[a] < frames[b];
    });
    std::vector<FrameSummary> summaries;
    for (size_t first = 0; first < order.size();) {
        const DecodedRecord& head = records[order[first]];
        FrameSummary summary{head.color, frames[order[first]], RecordStart(head), RecordEnd(head),
                             ""};
        std::vector<std::pair<uint32_t, std::vector<SummaryItem>>> lines; // channel, items
        std::vector<SummaryItem> acknowledges;                            // I2C "A" and "N"
        size_t next = first;
        for (; next < order.size() && records[order[next]].color == summary.slot &&
               frames[order[next]] == summary.frame;
             ++next) {
            const DecodedRecord& record = records[order[next]];
            summary.start = std::min<uint64_t>(summary.start, RecordStart(record));
            summary.end = std::max(summary.end, RecordEnd(record));
            if (record.type == QUOR_RECORD_ACK || record.type == QUOR_RECORD_NACK) {
                acknowledges.push_back(SummaryItem{RecordValue(record), true});
                continue;
            }
            const std::string item = SummaryText(record);
            if (item.empty()) {
                continue;
            }
            auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& known) {
                return known.first == record.channel;
            });
            if (line == lines.end()) {
                lines.emplace_back(record.channel, std::vector<SummaryItem>{});
                line = lines.end() - 1;
            }
            line->second.push_back(SummaryItem{item, record.type == QUOR_RECORD_DATA});
        }
        for (const auto& [channel, items] : lines) {
            summary.text += summary.text.empty() ? "" : "  ";
            if (lines.size() > 1) {
                const bool named = channel >= 1 && channel <= channelNames.size() &&
                                   !channelNames[channel - 1].empty();
                summary.text +=
                    (named ? channelNames[channel - 1] : ChannelNumberText(channel)) + ": ";
            }
            summary.text += JoinItems(items, maxItems);
        }
        if (!acknowledges.empty()) {
            summary.text +=
                (summary.text.empty() ? "[" : "  [") + JoinItems(acknowledges, maxItems) + "]";
        }
        summaries.push_back(std::move(summary));
        first = next;
    }
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const FrameSummary& a, const FrameSummary& b) {
                         return a.start != b.start ? a.start < b.start : a.slot < b.slot;
                     });
    return summaries;
}
