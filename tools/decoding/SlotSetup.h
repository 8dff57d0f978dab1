// From the slots a user asks for (logic-decode's -P options, or the same as pairs) to the
// library's set-up: interpreters and parameters by number or name, channels by name or
// position, the lines a request leaves unset filled from the capture's channel names, and
// the reasons the library would refuse a slot, in words. Planning is apart from applying, so
// that a caller sees (and can print) the whole set-up before the library gets it.
#pragma once

#include "Catalogue.h"
#include "Failure.h"

#include <cstdint>
#include <string>
#include <vector>

struct SlotSetting {
    std::string parameter; // number or catalogue name
    std::string value;     // a channel, a choice, or CHANNEL/CHOICE
};

// One slot as asked for: an interpreter (number or name) and its settings, in order.
struct SlotRequest {
    std::string interpreter;
    std::vector<SlotSetting> settings;
};

// "I2C:SCL=SCL:SDA=#2" as a request. Fails (usage) on an item without '='.
bool ParseSlotText(const std::string& text, SlotRequest& request, Failure& failure);

struct ParameterValue {
    uint32_t parameter; // catalogue number
    uint32_t channel;   // 1-based, 0 none
    uint32_t selection; // 0 for channel parameters
    bool filledByName;  // chosen from the channel names, not given
};

// The parameters one interpreter gets; slots that run it share them.
struct InterpreterSetup {
    uint32_t interpreter;
    std::string name;
    std::vector<ParameterValue> values; // given or filled; the others keep their defaults
};

struct SetupPlan {
    std::vector<uint32_t> slots; // slots[s - 1]: the interpreter slot s runs
    std::vector<InterpreterSetup> interpreters;
    // One line for each interpreter that took channels by their names, saying which.
    std::vector<std::string> notes;
};

// Resolves `requests` (slot 1, 2, ... in order) against the catalogue and the capture's
// channels (`channelNames[c - 1]` names channel c, "" when unnamed; its size is the channel
// count). A channel value is a channel's name, "#N" for the N-th channel, or a bare number N
// (0: none) when no other channel bears that name; a number that is both a name and a
// position is refused. Channel parameters a request leaves out are filled from the channel
// names (RulesOf).
bool PlanSetup(const std::vector<SlotRequest>& requests,
               const std::vector<InterpreterInfo>& catalogue,
               const std::vector<std::string>& channelNames, SetupPlan& plan, Failure& failure);

// Sets the plan's parameters and fills its slots in the library; slot s's records carry s as
// their colour.
bool ApplySetup(const SetupPlan& plan, Failure& failure);

// The setting a plan gives the interpreter's parameter of that catalogue name; nullptr when
// the plan leaves it at its default (or there is no such parameter).
const ParameterValue* PlannedValue(const SetupPlan& plan,
                                   const std::vector<InterpreterInfo>& catalogue,
                                   uint32_t interpreter, const std::string& parameterName);

// Why the library refuses the set-up of each slot it refuses for a capture with this sample
// rate: one line a slot ("slot 2 CAN needs at least 4,000,000 samples a second at Bitrate 1M;
// the capture has 500,000"), from the lines and rates each interpreter needs (RulesOf).
std::vector<std::string> ExplainRefusals(const SetupPlan& plan,
                                         const std::vector<InterpreterInfo>& catalogue,
                                         uint32_t sampleRate);

// The capture's channels for a message: "#1 TX, #2 RX", or "#1 ... #8 (unnamed)".
std::string ChannelListText(const std::vector<std::string>& channelNames);

// Channel 3 as "#3".
std::string ChannelNumberText(uint32_t channel);

// 4000000 as "4,000,000".
std::string GroupedNumber(uint64_t number);
