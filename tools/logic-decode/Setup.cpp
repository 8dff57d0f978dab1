// Setting up the library's slots from -P options, interpreters, parameters, channels and
// choices by number or by name.
#include "LogicDecode.h"

#include "DecoderLibrary.h"

#include <cctype>
#include <map>
#include <utility>

namespace {

// The library's texts fit 100-byte buffers with their terminator.
constexpr uint32_t kTextSize = 100;

struct ParameterInfo {
    uint32_t number;
    int32_t kind; // QUOR_PARAMETER_*
    std::string name;
    std::vector<std::string> choices; // choices[k - 1] is the text of choice k
};

struct InterpreterInfo {
    uint32_t number;
    std::string name;
    std::vector<ParameterInfo> parameters;
};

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
            interpreter.parameters.push_back(
                ParameterInfo{static_cast<uint32_t>(p), kind, parameterName,
                              kind == QUOR_PARAMETER_CHANNEL ? std::vector<std::string>{}
                                                             : SplitChoices(choices)});
        }
        catalogue.push_back(std::move(interpreter));
    }
    return catalogue;
}

const InterpreterInfo* FindInterpreter(const std::vector<InterpreterInfo>& catalogue,
                                       const std::string& text) {
    uint32_t number = 0;
    const bool numeric = ParseNumber(text, number);
    for (const InterpreterInfo& interpreter : catalogue) {
        if (numeric ? interpreter.number == number : SameText(interpreter.name, text)) {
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

// A choice by its text first ("8" data bits is choice 7, "9600" baud choice 7), then by
// its number ("1" of the display formats is Hex).
bool FindChoice(const ParameterInfo& parameter, const std::string& text, uint32_t& selection) {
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

// A channel by its 1-based number (0: none), else by the name the capture gives it.
bool FindChannel(const Capture& capture, const std::string& text, uint32_t& channel) {
    uint32_t number = 0;
    if (ParseNumber(text, number)) {
        channel = number;
        return number <= capture.info.channelCount && number <= 255;
    }
    for (int exact = 1; exact >= 0; --exact) {
        for (size_t c = 0; c < capture.channelNames.size() && c < 255; ++c) {
            const std::string& name = capture.channelNames[c];
            if (!name.empty() && (exact != 0 ? name == text : SameText(name, text))) {
                channel = static_cast<uint32_t>(c + 1);
                return true;
            }
        }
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

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) {
            return parts;
        }
        begin = end + 1;
    }
}

struct Setting {
    uint32_t channel;
    uint32_t selection;
};

// One PARAMETER=VALUE of a -P option, resolved to the library's channel and selection.
bool ResolveSetting(const InterpreterInfo& interpreter, const std::string& assignment,
                    const Capture& capture, const ParameterInfo*& parameter, Setting& setting,
                    Failure& failure) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        return Fail(failure, kExitUsage,
                    "-P " + interpreter.name + ": \"" + assignment + "\" is not PARAMETER=VALUE");
    }
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    parameter = FindParameter(interpreter, name);
    if (parameter == nullptr) {
        return Fail(failure, kExitUnknownParameter,
                    interpreter.name + " has no parameter \"" + name + "\" (see --list)");
    }
    const std::string where = interpreter.name + " " + parameter->name;
    std::string channelText;
    std::string choiceText;
    if (parameter->kind == QUOR_PARAMETER_CHANNEL) {
        channelText = value;
    } else if (parameter->kind == QUOR_PARAMETER_SELECTION) {
        choiceText = value;
    } else {
        // CHANNEL/CHOICE; the choice defaults to the first.
        const size_t slash = value.rfind('/');
        channelText = value.substr(0, slash);
        choiceText = slash == std::string::npos ? "1" : value.substr(slash + 1);
    }
    setting = Setting{0, 0};
    if (parameter->kind != QUOR_PARAMETER_SELECTION &&
        !FindChannel(capture, channelText, setting.channel)) {
        return Fail(failure, kExitUnknownChannel,
                    where + ": no channel \"" + channelText + "\" in the capture (" +
                        std::to_string(capture.info.channelCount) + " channels)");
    }
    if (parameter->kind != QUOR_PARAMETER_CHANNEL &&
        !FindChoice(*parameter, choiceText, setting.selection)) {
        return Fail(failure, kExitUnknownChoice,
                    where + ": no choice \"" + choiceText + "\" (" + ChoiceList(*parameter) + ")");
    }
    return true;
}

} // namespace

bool SetUpSlots(const std::vector<SlotRequest>& requests, const Capture& capture,
                Failure& failure) {
    if (requests.size() > QUOR_SLOT_COUNT) {
        return Fail(failure, kExitUsage,
                    "at most " + std::to_string(QUOR_SLOT_COUNT) + " -P options (one a slot)");
    }
    const std::vector<InterpreterInfo> catalogue = ReadCatalogue();
    // Slots running the same interpreter share its parameters: a second, different value
    // for one of them would silently change the first slot too.
    std::map<std::pair<uint32_t, uint32_t>, Setting> chosen;
    for (size_t r = 0; r < requests.size(); ++r) {
        const std::vector<std::string> parts = Split(requests[r].text, ':');
        const InterpreterInfo* interpreter = FindInterpreter(catalogue, parts[0]);
        if (interpreter == nullptr) {
            return Fail(failure, kExitUnknownInterpreter,
                        "no interpreter \"" + parts[0] + "\" (see --list)");
        }
        for (size_t a = 1; a < parts.size(); ++a) {
            const ParameterInfo* parameter = nullptr;
            Setting setting{};
            if (!ResolveSetting(*interpreter, parts[a], capture, parameter, setting, failure)) {
                return false;
            }
            const auto key = std::make_pair(interpreter->number, parameter->number);
            const auto [entry, added] = chosen.emplace(key, setting);
            if (!added && (entry->second.channel != setting.channel ||
                           entry->second.selection != setting.selection)) {
                return Fail(failure, kExitUsage,
                            interpreter->name + " " + parameter->name +
                                " given two values; slots of one interpreter share its parameters");
            }
            if (QUOR_EXP_setConfiguration(interpreter->number, parameter->number, setting.channel,
                                          setting.selection) != QUOR_OK) {
                return Fail(failure, kExitUsage,
                            interpreter->name + " " + parameter->name + ": value refused");
            }
        }
        // Each slot's records carry the slot's number as their colour.
        const uint32_t slot = static_cast<uint32_t>(r + 1);
        QUOR_EXP_setInterpreter(interpreter->number, slot, slot);
    }
    return true;
}

void PrintCatalogue(std::ostream& out) {
    for (const InterpreterInfo& interpreter : ReadCatalogue()) {
        out << interpreter.number << " " << interpreter.name << "\n";
        for (const ParameterInfo& parameter : interpreter.parameters) {
            const char* kind = parameter.kind == QUOR_PARAMETER_CHANNEL     ? "channel"
                               : parameter.kind == QUOR_PARAMETER_SELECTION ? "choice"
                                                                            : "channel/choice";
            out << "  " << parameter.number << " " << parameter.name << " (" << kind << ")";
            if (!parameter.choices.empty()) {
                out << ": " << ChoiceList(parameter);
            }
            out << "\n";
        }
    }
}
