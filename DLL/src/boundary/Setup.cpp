// The set-up functions: which interpreter runs in which slot with which colour, and the
// interpreters' parameter values. A value outside its range is refused and changes nothing.
#include "State.h"

// Channels are carried into DecodedRecord.channel, one byte.
static constexpr uint32_t kMaxChannelNumber = 255;
static constexpr uint32_t kMaxColor = 255;

int32_t SetSlotInterpreter(LibraryState& state, uint32_t interpreter, uint32_t slot,
                           uint32_t color) {
    if (slot < 1 || slot > QUOR_SLOT_COUNT || color > kMaxColor) {
        return QUOR_ERR_OUT_OF_RANGE;
    }
    if (interpreter != 0 && FindInterpreter(interpreter) == nullptr) {
        return QUOR_ERR_OUT_OF_RANGE;
    }
    state.slots[slot - 1] = SlotSetting{interpreter, static_cast<uint8_t>(color)};
    return QUOR_OK;
}

int32_t QUOR_EXP_setInterpreter(uint32_t interpreter, uint32_t slot, uint32_t color) {
    return SetSlotInterpreter(TheLibraryState(), interpreter, slot, color);
}

// Whether a value fits the parameter's kind: channel parameters take no selection, selection
// parameters no channel, and a selection must index one of the listed choices (or, for a
// number parameter, lie in its range).
static bool FitsParameter(const ParameterDescriptor& parameter, uint32_t channel,
                          uint32_t selection) {
    const bool takesChannel = parameter.kind == QUOR_PARAMETER_CHANNEL ||
                              parameter.kind == QUOR_PARAMETER_SELECTION_CHANNEL;
    const bool takesSelection = parameter.kind != QUOR_PARAMETER_CHANNEL;
    if (takesChannel ? channel > kMaxChannelNumber : channel != 0) {
        return false;
    }
    if (!takesSelection) {
        return selection == 0;
    }
    return selection >= parameter.minimumSelection && selection <= parameter.maximumSelection;
}

int32_t SetParameterValue(LibraryState& state, uint32_t interpreter, uint32_t parameter,
                          uint32_t channel, uint32_t selection) {
    const ParameterDescriptor* found = FindParameter(interpreter, parameter);
    if (found == nullptr || !FitsParameter(*found, channel, selection)) {
        return QUOR_ERR_OUT_OF_RANGE;
    }
    state.parameters[interpreter - 1][parameter - 1] = ParameterValue{channel, selection};
    return QUOR_OK;
}

int32_t QUOR_EXP_setConfiguration(uint32_t interpreter, uint32_t parameter, uint32_t channel,
                                  uint32_t selection) {
    return SetParameterValue(TheLibraryState(), interpreter, parameter, channel, selection);
}
