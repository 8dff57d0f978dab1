// The library's one process-wide state: the slots, every interpreter's parameter values and
// the records of the last interpretation.
#pragma once

#include "Catalogue.h"
#include "DecoderLibrary.h"

#include <cstdint>
#include <vector>

struct SlotSetting {
    uint32_t interpreter; // 0: empty
    uint8_t color;
};

struct LibraryState {
    SlotSetting slots[QUOR_SLOT_COUNT];
    ParameterValue parameters[kInterpreterCount][kMaxParameterCount];
    // The records of the last interpretation: one list per slot that produced any, in slot
    // order, each ordered by start. Retrieval merges them by start.
    std::vector<std::vector<DecodedRecord>> recordRuns;
};

// Created on first use with empty slots and every parameter at its default.
LibraryState& TheLibraryState();
