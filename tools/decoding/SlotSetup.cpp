// Plans the library's set-up from slot requests (channels by name or position, unset lines
// filled from channel names), applies it, and explains the slots the library refuses.
#include "SlotSetup.h"

#include "DecoderLibrary.h"
#include "InterpreterRules.h"

#include <algorithm>
#include <utility>

namespace {

// The highest channel a parameter takes.
constexpr uint32_t kMaxChannelNumber = 255;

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

std::string ChannelText(const std::vector<std::string>& channelNames, uint32_t channel) {
    const std::string& name = channelNames[channel - 1];
    return name.empty() ? ChannelNumberText(channel)
                        : ChannelNumberText(channel) + " \"" + name + "\"";
}

// The channel that bears `text` as its name, exactly, else in either case; 0 when none does.
uint32_t ChannelNamed(const std::vector<std::string>& channelNames, const std::string& text) {
    for (const bool exact : {true, false}) {
        for (size_t c = 0; c < channelNames.size(); ++c) {
            const std::string& name = channelNames[c];
            if (!name.empty() && (exact ? name == text : SameText(name, text))) {
                return static_cast<uint32_t>(c + 1);
            }
        }
    }
    return 0;
}

// A channel value: a name, "#N", or a bare number that no other channel bears as its name.
bool ResolveChannel(const std::vector<std::string>& channelNames, const std::string& text,
                    const std::string& where, uint32_t& channel, Failure& failure) {
    const uint32_t count = static_cast<uint32_t>(channelNames.size());
    const std::string unknown = where + ": no channel \"" + text +
                                "\" in the capture; its channels: " + ChannelListText(channelNames);
    uint32_t position = 0;
    if (!text.empty() && text[0] == '#') {
        if (!ParseNumber(text.substr(1), position) || position == 0 || position > count) {
            return Fail(failure, kExitUnknownChannel, unknown);
        }
        channel = position;
    } else {
        const uint32_t named = ChannelNamed(channelNames, text);
        const bool numbered = ParseNumber(text, position) && position <= count;
        if (named != 0 && numbered && named != position) {
            const std::string byName = ChannelNumberText(named);
            return Fail(
                failure, kExitUnknownChannel,
                where + ": \"" + text + "\" is both the channel named \"" + text + "\" (" + byName +
                    ") and " +
                    (position == 0 ? std::string("no channel")
                                   : "channel " + ChannelNumberText(position)) +
                    "; write " + byName + " or " +
                    (position == 0 ? std::string("leave it out") : ChannelNumberText(position)));
        }
        if (named == 0 && !numbered) {
            return Fail(failure, kExitUnknownChannel, unknown);
        }
        channel = named != 0 ? named : position;
    }
    if (channel > kMaxChannelNumber) {
        return Fail(failure, kExitUnknownChannel,
                    where + ": channel #" + std::to_string(channel) + " is beyond the " +
                        std::to_string(kMaxChannelNumber) + " channels the library reads");
    }
    return true;
}

// One PARAMETER=VALUE of a request, resolved to the library's channel and selection.
bool ResolveSetting(const InterpreterInfo& interpreter, const SlotSetting& setting,
                    const std::vector<std::string>& channelNames, const ParameterInfo*& parameter,
                    ParameterValue& value, Failure& failure) {
    parameter = FindParameter(interpreter, setting.parameter);
    if (parameter == nullptr) {
        return Fail(failure, kExitUnknownParameter,
                    interpreter.name + " has no parameter \"" + setting.parameter +
                        "\" (see --list)");
    }
    const std::string where = interpreter.name + " " + parameter->name;
    std::string channelText;
    std::string choiceText;
    if (parameter->kind == QUOR_PARAMETER_CHANNEL) {
        channelText = setting.value;
    } else if (parameter->kind == QUOR_PARAMETER_SELECTION) {
        choiceText = setting.value;
    } else {
        // CHANNEL/CHOICE; the choice defaults to the first.
        const size_t slash = setting.value.rfind('/');
        channelText = setting.value.substr(0, slash);
        choiceText = slash == std::string::npos ? "1" : setting.value.substr(slash + 1);
    }
    value = ParameterValue{parameter->number, 0, 0, false};
    if (parameter->kind != QUOR_PARAMETER_SELECTION &&
        !ResolveChannel(channelNames, channelText, where, value.channel, failure)) {
        return false;
    }
    if (parameter->kind != QUOR_PARAMETER_CHANNEL &&
        !FindChoice(*parameter, choiceText, value.selection)) {
        if (parameter->takesNumber) {
            return Fail(failure, kExitUnknownChoice,
                        where + ": \"" + choiceText + "\" is not a number (" + parameter->text +
                            ")");
        }
        return Fail(failure, kExitUnknownChoice,
                    where + ": no choice \"" + choiceText + "\" (" + ChoiceList(*parameter) + ")");
    }
    return true;
}

ParameterValue* ValueOf(InterpreterSetup& setup, uint32_t parameter) {
    for (ParameterValue& value : setup.values) {
        if (value.parameter == parameter) {
            return &value;
        }
    }
    return nullptr;
}

// Fills the channel parameters a request left out from the channel names: each line takes
// the first channel whose name is one of its names, best first, and that no other line of
// the interpreter reads. Says which on one note line.
void FillByChannelNames(const InterpreterInfo& interpreter,
                        const std::vector<std::string>& channelNames, InterpreterSetup& setup,
                        std::vector<std::string>& notes) {
    const InterpreterRules& rules = RulesOf(interpreter.name);
    std::vector<bool> taken(channelNames.size() + 1, false);
    for (const ParameterValue& value : setup.values) {
        if (value.channel < taken.size()) {
            taken[value.channel] = true;
        }
    }
    for (const LineRule& line : rules.lines) {
        if (line.parameter == nullptr) {
            break;
        }
        const ParameterInfo* parameter = FindParameter(interpreter, line.parameter);
        if (parameter == nullptr || parameter->kind == QUOR_PARAMETER_SELECTION ||
            ValueOf(setup, parameter->number) != nullptr) {
            continue;
        }
        const uint32_t limit =
            static_cast<uint32_t>(std::min<size_t>(channelNames.size(), size_t{kMaxChannelNumber}));
        uint32_t chosen = 0;
        for (const std::string& candidate : CandidateNames(line)) {
            for (uint32_t c = 1; c <= limit && chosen == 0; ++c) {
                if (!taken[c] && NormalizedChannelName(channelNames[c - 1]) == candidate) {
                    chosen = c;
                }
            }
            if (chosen != 0) {
                break;
            }
        }
        if (chosen != 0) {
            taken[chosen] = true;
            // A clock with a choice keeps its first (rising edges).
            const uint32_t selection = parameter->kind == QUOR_PARAMETER_CHANNEL ? 0 : 1;
            setup.values.push_back(ParameterValue{parameter->number, chosen, selection, true});
        }
    }
    // A required line no name filled takes what was filled into its stand-in.
    for (const LineRule& line : rules.lines) {
        if (line.parameter == nullptr) {
            break;
        }
        const ParameterInfo* parameter = FindParameter(interpreter, line.parameter);
        const ParameterInfo* standIn =
            line.takeFrom != nullptr ? FindParameter(interpreter, line.takeFrom) : nullptr;
        if (parameter == nullptr || standIn == nullptr || ValueOf(setup, parameter->number)) {
            continue;
        }
        ParameterValue* filled = ValueOf(setup, standIn->number);
        if (filled != nullptr && filled->filledByName) {
            filled->parameter = parameter->number;
        }
    }
    std::string note;
    for (const ParameterInfo& parameter : interpreter.parameters) {
        const ParameterValue* value = ValueOf(setup, parameter.number);
        if (value != nullptr && value->filledByName) {
            note += (note.empty() ? "" : ", ") + parameter.name + "=" +
                    ChannelText(channelNames, value->channel);
        }
    }
    if (!note.empty()) {
        notes.push_back(interpreter.name + " takes channels by name: " + note);
    }
}

// "A, B or C".
std::string Alternatives(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? std::string(" ") + last + " " : ", ");
        text += names[i];
    }
    return text;
}

std::vector<std::string> SpelledNames(const LineRule& line) {
    return Split(line.channelNames, ' ');
}

// Why a slot of the interpreter is refused, or "" when the rules find nothing.
std::string RefusalOf(const SetupPlan& plan, const std::vector<InterpreterInfo>& catalogue,
                      const InterpreterInfo& interpreter, uint32_t sampleRate) {
    const InterpreterRules& rules = RulesOf(interpreter.name);
    std::vector<std::string> anyOf;
    bool anySet = false;
    for (const LineRule& line : rules.lines) {
        if (line.parameter == nullptr) {
            break;
        }
        if (FindParameter(interpreter, line.parameter) == nullptr) {
            continue;
        }
        const ParameterValue* value =
            PlannedValue(plan, catalogue, interpreter.number, line.parameter);
        const uint32_t channel = value != nullptr ? value->channel : 0;
        if (line.need == LineNeed::kRequired && channel == 0) {
            const std::string why =
                value != nullptr
                    ? std::string("set to none")
                    : "unset (no channel is named " + Alternatives(SpelledNames(line), "or") + ")";
            return std::string("needs its line ") + line.parameter + ", which is " + why +
                   "; set " + line.parameter + "=CHANNEL";
        }
        if (line.need == LineNeed::kAnyOf) {
            anyOf.emplace_back(line.parameter);
            anySet = anySet || channel != 0;
        }
    }
    if (!anyOf.empty() && !anySet) {
        return "needs " + Alternatives(anyOf, "or") + "; none is set";
    }
    const RateRule& rate = rules.rate;
    if (rate.need == RateNeed::kAny) {
        return "";
    }
    if (sampleRate == 0) {
        return "needs the capture's sample rate, and the capture gives none";
    }
    const ParameterInfo* parameter = FindParameter(interpreter, rate.parameter);
    if (parameter == nullptr) {
        return "";
    }
    const ParameterValue* value = PlannedValue(plan, catalogue, interpreter.number, rate.parameter);
    const uint32_t choice = value != nullptr ? value->selection : rate.defaultChoice;
    if (choice < 1 || choice > parameter->choices.size()) {
        return "";
    }
    const std::string& choiceText = parameter->choices[choice - 1];
    uint64_t minimum = 0;
    if (rate.need == RateNeed::kSamplesPerBit) {
        minimum = uint64_t{rate.samplesPerBit} * RateOfChoiceText(choiceText);
    } else if (rate.need == RateNeed::kBaudAtMostRate) {
        minimum = RateOfChoiceText(choiceText);
    } else if (choice <= 2) {
        minimum = rate.minimumRates[choice - 1];
    }
    if (sampleRate < minimum) {
        return "needs at least " + GroupedNumber(minimum) + " samples a second at " +
               parameter->name + " " + choiceText + "; the capture has " +
               GroupedNumber(sampleRate);
    }
    const ParameterValue* second =
        rate.secondRate != nullptr
            ? PlannedValue(plan, catalogue, interpreter.number, rate.secondRate)
            : nullptr;
    const uint64_t secondMinimum =
        second != nullptr ? uint64_t{rate.samplesPerBit} * second->selection : 0;
    if (sampleRate < secondMinimum) {
        return "needs at least " + GroupedNumber(secondMinimum) + " samples a second at " +
               rate.secondRate + " " + std::to_string(second->selection) + "; the capture has " +
               GroupedNumber(sampleRate);
    }
    return "";
}

} // namespace

bool ParseSlotText(const std::string& text, SlotRequest& request, Failure& failure) {
    const std::vector<std::string> parts = Split(text, ':');
    request = SlotRequest{parts[0], {}};
    for (size_t a = 1; a < parts.size(); ++a) {
        const size_t equals = parts[a].find('=');
        if (equals == std::string::npos) {
            return Fail(failure, kExitUsage,
                        "-P " + parts[0] + ": \"" + parts[a] + "\" is not PARAMETER=VALUE");
        }
        request.settings.push_back(
            SlotSetting{parts[a].substr(0, equals), parts[a].substr(equals + 1)});
    }
    return true;
}

bool PlanSetup(const std::vector<SlotRequest>& requests,
               const std::vector<InterpreterInfo>& catalogue,
               const std::vector<std::string>& channelNames, SetupPlan& plan, Failure& failure) {
    plan = SetupPlan{};
    if (requests.size() > QUOR_SLOT_COUNT) {
        return Fail(failure, kExitUsage,
                    "at most " + std::to_string(QUOR_SLOT_COUNT) + " -P options (one a slot)");
    }
    for (const SlotRequest& request : requests) {
        const InterpreterInfo* interpreter = FindInterpreter(catalogue, request.interpreter);
        if (interpreter == nullptr) {
            return Fail(failure, kExitUnknownInterpreter,
                        "no interpreter \"" + request.interpreter + "\" (see --list)");
        }
        plan.slots.push_back(interpreter->number);
        InterpreterSetup* setup = nullptr;
        for (InterpreterSetup& known : plan.interpreters) {
            setup = known.interpreter == interpreter->number ? &known : setup;
        }
        if (setup == nullptr) {
            plan.interpreters.push_back(
                InterpreterSetup{interpreter->number, interpreter->name, {}});
            setup = &plan.interpreters.back();
        }
        for (const SlotSetting& setting : request.settings) {
            const ParameterInfo* parameter = nullptr;
            ParameterValue value{};
            if (!ResolveSetting(*interpreter, setting, channelNames, parameter, value, failure)) {
                return false;
            }
            // Slots running the same interpreter share its parameters: a second, different
            // value for one of them would silently change the first slot too.
            const ParameterValue* known = ValueOf(*setup, parameter->number);
            if (known == nullptr) {
                setup->values.push_back(value);
            } else if (known->channel != value.channel || known->selection != value.selection) {
                return Fail(failure, kExitUsage,
                            interpreter->name + " " + parameter->name +
                                " given two values; slots of one interpreter share its parameters");
            }
        }
    }
    for (InterpreterSetup& setup : plan.interpreters) {
        FillByChannelNames(*FindInterpreterNumbered(catalogue, setup.interpreter), channelNames,
                           setup, plan.notes);
    }
    return true;
}

bool ApplySetup(const SetupPlan& plan, Failure& failure) {
    for (const InterpreterSetup& setup : plan.interpreters) {
        for (const ParameterValue& value : setup.values) {
            if (QUOR_EXP_setConfiguration(setup.interpreter, value.parameter, value.channel,
                                          value.selection) != QUOR_OK) {
                return Fail(failure, kExitUsage,
                            setup.name + " parameter " + std::to_string(value.parameter) +
                                ": value refused by the library");
            }
        }
    }
    for (size_t s = 0; s < plan.slots.size(); ++s) {
        const uint32_t slot = static_cast<uint32_t>(s + 1);
        if (QUOR_EXP_setInterpreter(plan.slots[s], slot, slot) != QUOR_OK) {
            return Fail(failure, kExitUsage, "slot " + std::to_string(slot) + " refused");
        }
    }
    return true;
}

const ParameterValue* PlannedValue(const SetupPlan& plan,
                                   const std::vector<InterpreterInfo>& catalogue,
                                   uint32_t interpreter, const std::string& parameterName) {
    const InterpreterInfo* info = FindInterpreterNumbered(catalogue, interpreter);
    const ParameterInfo* parameter =
        info != nullptr ? FindParameter(*info, parameterName) : nullptr;
    if (parameter == nullptr) {
        return nullptr;
    }
    for (const InterpreterSetup& setup : plan.interpreters) {
        if (setup.interpreter != interpreter) {
            continue;
        }
        for (const ParameterValue& value : setup.values) {
            if (value.parameter == parameter->number) {
                return &value;
            }
        }
    }
    return nullptr;
}

std::vector<std::string> ExplainRefusals(const SetupPlan& plan,
                                         const std::vector<InterpreterInfo>& catalogue,
                                         uint32_t sampleRate) {
    std::vector<std::string> reasons;
    for (size_t s = 0; s < plan.slots.size(); ++s) {
        const InterpreterInfo* interpreter = FindInterpreterNumbered(catalogue, plan.slots[s]);
        if (interpreter == nullptr) {
            continue;
        }
        const std::string reason = RefusalOf(plan, catalogue, *interpreter, sampleRate);
        if (!reason.empty()) {
            reasons.push_back("slot " + std::to_string(s + 1) + " " + interpreter->name + " " +
                              reason);
        }
    }
    return reasons;
}

std::string ChannelListText(const std::vector<std::string>& channelNames) {
    bool named = false;
    for (const std::string& name : channelNames) {
        named = named || !name.empty();
    }
    const size_t count = channelNames.size();
    if (!named) {
        return count == 0   ? std::string("none")
               : count == 1 ? std::string("#1 (unnamed)")
                            : "#1 ... #" + std::to_string(count) + " (unnamed)";
    }
    std::string list;
    for (uint32_t c = 1; c <= count; ++c) {
        list += (c == 1 ? "" : ", ") + ChannelText(channelNames, c);
    }
    return list;
}

std::string GroupedNumber(uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string ChannelNumberText(uint32_t channel) {
    std::string text = "#";
    text += std::to_string(channel);
    return text;
}
