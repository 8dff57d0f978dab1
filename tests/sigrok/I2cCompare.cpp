// Comparing I2C traffic with sigrok-cli's as tokens (I2cCompare.h).
#include "I2cCompare.h"

#include <gtest/gtest.h>

#include <algorithm>

std::vector<I2cToken> SigrokI2cTokens(const std::vector<Annotation>& annotations) {
    struct Form {
        const char* label; // an annotation's text up to its value
        const char* token; // our token's text before the value
        bool valued;
    };
    const Form forms[] = {
        {"Start repeat", "Sr", false},
        {"Repeat start", "Sr", false},
        {"Start", "S", false},
        {"Stop", "P", false},
        {"ACK", "A", false},
        {"NACK", "N", false},
        {"Address write: ", "Wr:", true},
        {"Address read: ", "Rd:", true},
        {"Data write: ", "", true},
        {"Data read: ", "", true},
    };
    std::vector<I2cToken> tokens;
    for (const Annotation& annotation : annotations) {
        for (const Form& form : forms) {
            const std::string label = form.label;
            const bool matches =
                form.valued ? annotation.text.rfind(label, 0) == 0 : annotation.text == label;
            if (matches) {
                const std::string value = form.valued ? annotation.text.substr(label.size()) : "";
                tokens.push_back(I2cToken{std::string(form.token) + value, annotation.start});
                break;
            }
        }
    }
    return tokens;
}

std::vector<I2cToken> OurI2cTokens(const std::vector<DecodedRecord>& records, uint8_t channel) {
    std::vector<I2cToken> tokens;
    for (const DecodedRecord& record : records) {
        if (record.channel != channel) {
            continue;
        }
        std::string text;
        switch (record.type) {
        case QUOR_RECORD_ADDRESS_WRITE:
            text = "Wr:";
            break;
        case QUOR_RECORD_ADDRESS_READ:
            text = "Rd:";
            break;
        case QUOR_RECORD_INCOMPLETE_WORD:
            continue;
        default:
            break;
        }
        text.append(ValueOf(record));
        tokens.push_back(I2cToken{text, StartOf(record)});
    }
    return tokens;
}

std::string JoinTokens(const std::vector<I2cToken>& tokens) {
    std::string line;
    for (const I2cToken& token : tokens) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line.append(token.text);
    }
    return line;
}

// Tokens first ... first + 12 (as far as there are), for failure messages.
static std::string TokensAround(const std::vector<I2cToken>& tokens, size_t first) {
    const auto from = tokens.begin() + static_cast<std::ptrdiff_t>(std::min(first, tokens.size()));
    const auto to =
        tokens.begin() + static_cast<std::ptrdiff_t>(std::min(first + 12, tokens.size()));
    return JoinTokens(std::vector<I2cToken>(from, to));
}

void ExpectSameI2cTokens(const std::vector<I2cToken>& ours, const std::vector<I2cToken>& theirs) {
    const size_t common = std::min(ours.size(), theirs.size());
    for (size_t i = 0; i < common; ++i) {
        const size_t context = i >= 4 ? i - 4 : 0;
        ASSERT_EQ(ours[i].text, theirs[i].text)
            << "token " << i << ", ours from " << context << ": " << TokensAround(ours, context)
            << "\ntheirs: " << TokensAround(theirs, context);
        EXPECT_EQ(ours[i].start, theirs[i].start)
            << "token " << i << " " << ours[i].text << ", ours from " << context << ": "
            << TokensAround(ours, context);
    }
    EXPECT_EQ(ours.size(), theirs.size())
        << "ours after the common part: " << TokensAround(ours, common)
        << "\ntheirs: " << TokensAround(theirs, common);
}
