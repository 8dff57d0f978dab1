// Reads the library's catalogue through its exports and finds interpreters, parameters and
// choices the way users name them.
#include "Catalogue.h"

#include "DecoderLibrary.h"

#include <cctype>
#include <utility>

namespace {

// The library's texts fit 100-byte buffers with their terminator.
constexpr uint32_t kTextSize = 100;

// "1=Hex 2=Dez 3=Bin" as {"Hex", "Dez", "Bin"}: choice k runs from "k=" to " k+1=". Texts
// may hold spaces ("8 Bit mit R/W"), so only the next number's marker ends one.
std::vector<std::string> SplitChoices(const std::string& text) {
    std::vector<std::string> choices;
    std::string marker = "1=";
    if (text.rfind(marker, 0) != 0) {
        return choices;
    }
    size_t begin = marker.size();
    for (uint32_t next = 2;; ++next) {
        marker.assign(1, ' ');
        marker.append(std::to_string(next));
        marker.push_back('=');
        const size_t end = text.find(marker, begin);
        choices.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) {
            return choices;
        }
        begin = end + marker.size();
    }
}

} // namespace

std::vector<InterpreterInfo> ReadCatalogue() {
    std::vector<InterpreterInfo> catalogue;
    const int32_t count = QUOR_EXP_GetInterpreterNames(0, nullptr, 0);
    for (int32_t i = 1; i <= count; ++i) {
        const uint32_t number = static_cast<uint32_t>(i);
        char name[kTextSize] = {};
        if (QUOR_EXP_GetInterpreterNames(number, name, kTextSize) != QUOR_OK) {
            continue;
        }
        InterpreterInfo interpreter{number, name, {}};
        const int32_t parameterCount =
            QUOR_EXP_GetConfigurationInfo(number, 0, nullptr, 0, nullptr, 0);
        for (int32_t p = 1; p <= parameterCount; ++p) {
            char parameterName[kTextSize] = {};
            char choices[kTextSize] = {};
            const int32_t kind = QUOR_EXP_GetConfigurationInfo(
                number, static_cast<uint32_t>(p), parameterName, kTextSize, choices, kTextSize);
            std::vector<std::string> listed;
            if (kind != QUOR_PARAMETER_CHANNEL) {
                listed = SplitChoices(choices);
            }
            const bool takesNumber = kind != QUOR_PARAMETER_CHANNEL && listed.empty();
            interpreter.parameters.push_back(ParameterInfo{static_cast<uint32_t>(p), kind,
                                                           parameterName, std::move(listed),
                                                           takesNumber, choices});
        }
        catalogue.push_back(std::move(interpreter));
    }
    return catalogue;
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

const InterpreterInfo* FindInterpreter(const std::vector<InterpreterInfo>& catalogue,
                                       const std::string& text) {
    uint32_t number = 0;
    if (ParseNumber(text, number)) {
        return FindInterpreterNumbered(catalogue, number);
    }
    for (const InterpreterInfo& interpreter : catalogue) {
        if (SameText(interpreter.name, text)) {
            return &interpreter;
        }
    }
    return nullptr;
}

const InterpreterInfo* FindInterpreterNumbered(const std::vector<InterpreterInfo>& catalogue,
                                               uint32_t number) {
    for (const InterpreterInfo& interpreter : catalogue) {
        if (interpreter.number == number) {
            return &interpreter;
        }
    }
    return nullptr;
}

const ParameterInfo* FindParameter(const InterpreterInfo& interpreter, const std::string& text) {
    uint32_t number = 0;
    const bool numeric = ParseNumber(text, number);
    for (const ParameterInfo& parameter : interpreter.parameters) {
        if (numeric ? parameter.number == number : SameText(parameter.name, text)) {
            return &parameter;
        }
    }
    return nullptr;
}

bool FindChoice(const ParameterInfo& parameter, const std::string& text, uint32_t& selection) {
    if (parameter.takesNumber) {
        return ParseFrequency(text, selection);
    }
    for (size_t k = 0; k < parameter.choices.size(); ++k) {
        if (SameText(parameter.choices[k], text)) {
            selection = static_cast<uint32_t>(k + 1);
            return true;
        }
    }
    uint32_t number = 0;
    if (ParseNumber(text, number) && number >= 1 && number <= parameter.choices.size()) {
        selection = number;
        return true;
    }
    return false;
}

std::string ChoiceList(const ParameterInfo& parameter) {
    std::string list;
    for (size_t k = 0; k < parameter.choices.size(); ++k) {
        list += (k == 0 ? "" : ", ") + std::to_string(k + 1) + "=" + parameter.choices[k];
    }
    return list;
}
