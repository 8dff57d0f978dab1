// The per-interpreter table: channel names for the automatic filling, the lines and sample
// rates each decoder needs, and each interpreter's frames.
#include "InterpreterRules.h"

#include <cctype>

namespace {

// CAN's decoder needs two samples a bit (its CAN FD data bits too), so that its sample point
// lies after the synchronising edge; 1-Wire's needs two samples of its speed's shortest pulse
// (5 us standard, 1 us overdrive).
constexpr uint32_t kCanSamplesPerBit = 2;

const InterpreterRules kRules[] = {
    {"Parallel",
     FrameRule::kEachRecord,
     {RateNeed::kAny, nullptr, 0, 0, {0, 0}},
     {{"Takt", "CLK", LineNeed::kOptional, nullptr},
      {"D0", "D0", LineNeed::kAnyOf, nullptr},
      {"D1", "D1", LineNeed::kAnyOf, nullptr},
      {"D2", "D2", LineNeed::kAnyOf, nullptr},
      {"D3", "D3", LineNeed::kAnyOf, nullptr},
      {"D4", "D4", LineNeed::kAnyOf, nullptr},
      {"D5", "D5", LineNeed::kAnyOf, nullptr},
      {"D6", "D6", LineNeed::kAnyOf, nullptr},
      {"D7", "D7", LineNeed::kAnyOf, nullptr}}},
    {"I2C",
     FrameRule::kI2cTransaction,
     {RateNeed::kAny, nullptr, 0, 0, {0, 0}},
     {{"SCL", "SCL", LineNeed::kRequired, nullptr}, {"SDA", "SDA", LineNeed::kRequired, nullptr}}},
    {"1-Wire",
     FrameRule::kOneWireReset,
     {RateNeed::kMinimumByChoice, "Geschwindigkeit", 1, 0, {400000, 2000000}},
     {{"Daten", "OWR DQ 1WIRE ONEWIRE", LineNeed::kRequired, nullptr}}},
    {"CAN",
     FrameRule::kCanFrame,
     {RateNeed::kSamplesPerBit, "Bitrate", 5, kCanSamplesPerBit, {0, 0}, "Datenbitrate"},
     {{"RX", "RX CAN_RX CAN CANH CANL", LineNeed::kRequired, nullptr}}},
    {"SPI",
     FrameRule::kSpiSelection,
     {RateNeed::kAny, nullptr, 0, 0, {0, 0}},
     {{"Takt (SCK)", "CLK SCK SCLK", LineNeed::kRequired, nullptr},
      {"Daten (MOSI)", "MOSI SDI DIN SI", LineNeed::kAnyOf, nullptr},
      {"Chip-Select (CS)", "CS SS CE", LineNeed::kOptional, nullptr},
      {"Daten (MISO)", "MISO SDO DOUT SO", LineNeed::kAnyOf, nullptr}}},
    {"UART",
     FrameRule::kUartBurst,
     {RateNeed::kBaudAtMostRate, "Baudrate", 7, 0, {0, 0}},
     {{"Daten (RX)", "RX RXD", LineNeed::kRequired, "Daten (TX)"},
      {"Daten (TX)", "TX TXD", LineNeed::kOptional, nullptr}}},
};

const InterpreterRules kUnknownInterpreter{
    "", FrameRule::kEachRecord, {RateNeed::kAny, nullptr, 0, 0, {0, 0}}, {}};

} // namespace

const InterpreterRules& RulesOf(const std::string& interpreter) {
    for (const InterpreterRules& rules : kRules) {
        if (interpreter == rules.interpreter) {
            return rules;
        }
    }
    return kUnknownInterpreter;
}

std::string NormalizedChannelName(const std::string& name) {
    std::string normalized;
    for (const char c : name) {
        if (c != '#' && c != '_' && c != '-') {
            normalized += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (normalized.size() > 1 && normalized[0] == 'n') {
        normalized.erase(0, 1);
    }
    return normalized;
}

std::vector<std::string> CandidateNames(const LineRule& line) {
    std::vector<std::string> names;
    std::string name;
    for (const char* c = line.channelNames;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!name.empty()) {
                names.push_back(NormalizedChannelName(name));
            }
            name.clear();
            if (*c == '\0') {
                return names;
            }
        } else {
            name += *c;
        }
    }
}

uint32_t RateOfChoiceText(const std::string& text) {
    uint64_t rate = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        rate = rate * 10 + static_cast<uint64_t>(text[i] - '0');
        if (rate > 0xFFFFFFFFu) {
            return 0;
        }
    }
    if (i == 0) {
        return 0;
    }
    const std::string suffix = text.substr(i);
    const uint64_t factor = suffix == "" ? 1 : suffix == "k" ? 1000 : suffix == "M" ? 1000000 : 0;
    rate *= factor;
    return rate > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(rate);
}
