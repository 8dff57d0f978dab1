// What a library state holds (DecoderCore.h), and the one process-wide state the nine exports
// use.
#pragma once

#include "Catalogue.h"
#include "DecoderCore.h"
#include "Edges.h"

#include <cstdint>
#include <vector>

struct SlotSetting {
    uint32_t interpreter; // 0: empty
    uint8_t color;
};

// The slots, every interpreter's parameter values, the records of the last interpretation and
// the forms of the edge extraction's steps.
struct LibraryState {
    SlotSetting slots[QUOR_SLOT_COUNT];
    ParameterValue parameters[kInterpreterCount][kMaxParameterCount];
    // The records of the last interpretation: one list per slot that produced any, in slot
    // order, each ordered by start. Retrieval merges them by start.
    std::vector<std::vector<DecodedRecord>> recordRuns;
    ExtractionForms extractionForms; // the forms of every extraction, see SetExtractionForms
};

// A state as the library starts: empty slots, every parameter at its default, no records,
// the extraction's initial forms (InitialExtractionForms).
LibraryState MakeLibraryState();

// The exports' state, made on first use.
LibraryState& TheLibraryState();

// Makes the state's extractions from now on run in `forms`, or in the best ones there are
// where the processor lacks them, and answers the forms in effect. For tests and fuzzing,
// which check every form on one machine.
ExtractionForms SetExtractionForms(LibraryState& state, ExtractionForms forms);
