// The library's one process-wide state: the slots, every interpreter's parameter values, the
// records of the last interpretation and the forms of the edge extraction's steps.
#pragma once

#include "Catalogue.h"
#include "DecoderLibrary.h"
#include "Edges.h"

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
    ExtractionForms extractionForms; // the forms of every extraction, see SetExtractionForms
};

// Created on first use with empty slots, every parameter at its default and the extraction's
// initial forms (InitialExtractionForms).
LibraryState& TheLibraryState();

// Makes the library's extractions from now on run in `forms`, or in the best ones there are
// where the processor lacks them, and answers the forms in effect. For tests and fuzzing,
// which check every form on one machine.
ExtractionForms SetExtractionForms(ExtractionForms forms);
