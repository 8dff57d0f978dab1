// Comparing CAN frames with sigrok-cli's as tokens (CanCompare.h).
#include "CanCompare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string Token(const char* name, uint64_t value) {
    char text[40];
    std::snprintf(text, sizeof text, "%s %llX", name, static_cast<unsigned long long>(value));
    return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The number after the last "0x" of `text`, or after its last ": " in decimal.
uint64_t NumberIn(const std::string& text) {
    const size_t hex = text.rfind("0x");
    if (hex != std::string::npos) {
        return std::strtoull(text.c_str() + hex + 2, nullptr, 16);
    }
    const size_t colon = text.rfind(": ");
    return colon == std::string::npos ? 0 : std::strtoull(text.c_str() + colon + 2, nullptr, 10);
}

} // namespace

std::vector<CanToken> SigrokCanTokens(const std::vector<Annotation>& annotations) {
    std::vector<CanToken> tokens;
    for (const Annotation& annotation : annotations) {
        const std::string& text = annotation.text;
        if (StartsWith(text, "Identifier: ")) {
            tokens.push_back({annotation.start, Token("id", NumberIn(text))});
        } else if (StartsWith(text, "Full Identifier: ")) {
            // An extended frame: its base identifier came first; the whole one replaces it.
            if (!tokens.empty() && StartsWith(tokens.back().text, "id ")) {
                tokens.back().text = Token("xid", NumberIn(text));
            }
        } else if (StartsWith(text, "Remote transmission request: remote")) {
            tokens.push_back({annotation.start, "rtr"});
        } else if (text == "Flexible data format: 1") {
            tokens.push_back({annotation.start, "fd"});
        } else if (text == "Bit rate switch: 1" && !tokens.empty()) {
            tokens.back().text += " brs";
        } else if (text == "Error state indicator: 1" && !tokens.empty()) {
            tokens.back().text += " esi";
        } else if (StartsWith(text, "Data length code: ")) {
            tokens.push_back({annotation.start, Token("dlc", NumberIn(text))});
        } else if (StartsWith(text, "Data byte ")) {
            tokens.push_back({annotation.start, Token("data", NumberIn(text))});
        } else if (StartsWith(text, "CRC-15 sequence: ")) {
            tokens.push_back({annotation.start, Token("crc", NumberIn(text))});
        } else if (text == "ACK slot: ACK") {
            tokens.push_back({annotation.start, "ack"});
        } else if (text == "ACK slot: NACK") {
            tokens.push_back({annotation.start, "noack"});
        }
    }
    return tokens;
}

std::vector<CanToken> OurCanTokens(const std::vector<DecodedRecord>& records, uint8_t channel) {
    std::vector<CanToken> tokens;
    bool fd = false; // the frame read is a CAN FD frame
    for (const DecodedRecord& record : records) {
        if (record.channel != channel) {
            continue;
        }
        const uint32_t start = StartOf(record);
        const uint64_t value = std::strtoull(ValueOf(record).c_str(), nullptr, 16);
        switch (record.type) {
        case QUOR_RECORD_CAN_IDENTIFIER:
            fd = false;
            tokens.push_back({start, Token("id", value)});
            break;
        case QUOR_RECORD_CAN_EXTENDED_IDENTIFIER:
            fd = false;
            tokens.push_back({start, Token("xid", value)});
            break;
        case QUOR_RECORD_CAN_FD_FRAME: {
            // "FD BRS ESI" as "fd brs esi".
            std::string text = ValueOf(record);
            for (char& c : text) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            fd = true;
            tokens.push_back({start, text});
            break;
        }
        case QUOR_RECORD_CAN_REMOTE_REQUEST:
            tokens.push_back({start, "rtr"});
            break;
        case QUOR_RECORD_CAN_DLC:
            tokens.push_back({start, Token("dlc", value)});
            break;
        case QUOR_RECORD_DATA:
            tokens.push_back({start, Token("data", value)});
            break;
        case QUOR_RECORD_CAN_CRC:
        case QUOR_RECORD_CRC_ERROR:
            if (!fd) {
                tokens.push_back({start, Token("crc", value)});
            }
            break;
        case QUOR_RECORD_CAN_ACK:
            tokens.push_back({start, "ack"});
            break;
        case QUOR_RECORD_CAN_NO_ACK:
            tokens.push_back({start, "noack"});
            break;
        default:
            break;
        }
    }
    return tokens;
}

std::vector<CanToken> WithoutFdAckSlots(const std::vector<CanToken>& tokens) {
    std::vector<CanToken> kept;
    bool fd = false;
    for (const CanToken& token : tokens) {
        if (StartsWith(token.text, "id ") || StartsWith(token.text, "xid ")) {
            fd = false;
        }
        fd = fd || StartsWith(token.text, "fd");
        if (!(fd && (token.text == "ack" || token.text == "noack"))) {
            kept.push_back(token);
        }
    }
    return kept;
}

void ExpectSameCanTokens(const std::vector<CanToken>& ours, const std::vector<CanToken>& theirs,
                         double bitTime) {
    std::vector<std::string> ourTexts;
    std::vector<std::string> theirTexts;
    for (const CanToken& token : ours) {
        ourTexts.push_back(token.text);
    }
    for (const CanToken& token : theirs) {
        theirTexts.push_back(token.text);
    }
    ASSERT_EQ(ourTexts, theirTexts);
    for (size_t i = 0; i < ours.size(); ++i) {
        const double early = StartsWith(ours[i].text, "id ") || StartsWith(ours[i].text, "xid ")
                                 ? 2 * bitTime
                                 : bitTime;
        EXPECT_LE(ours[i].start, theirs[i].start) << i << " " << ours[i].text;
        EXPECT_LE(theirs[i].start - ours[i].start, early) << i << " " << ours[i].text;
    }
}
