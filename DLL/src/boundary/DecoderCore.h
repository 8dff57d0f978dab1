// The library's re-entrant core: set-up, interpretation and retrieval as functions of a state
// the caller owns. The nine exports apply these functions to the library's one state
// (State.h); in-project callers that link the core's objects (DecoderCore) keep a state of
// their own, one for each decode that runs at the same time, and may use several states in
// parallel threads. A state is used by one thread at a time.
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

// Everything a decode keeps between calls: the slots, every interpreter's parameter values,
// the records of the last interpretation and the forms of the edge extraction's steps.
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

// Makes the state's extractions from now on run in `forms`, or in the best ones there are
// where the processor lacks them, and answers the forms in effect. For tests and fuzzing,
// which check every form on one machine.
ExtractionForms SetExtractionForms(LibraryState& state, ExtractionForms forms);

// QUOR_EXP_setInterpreter on `state`.
int32_t SetSlotInterpreter(LibraryState& state, uint32_t interpreter, uint32_t slot,
                           uint32_t color);

// QUOR_EXP_setConfiguration on `state`.
int32_t SetParameterValue(LibraryState& state, uint32_t interpreter, uint32_t parameter,
                          uint32_t channel, uint32_t selection);

// quor_exp_interprete_data on `state`: reads the buffer, never changes it, so several states
// may interpret one buffer at the same time.
int32_t InterpretCapture(LibraryState& state, const SampleBufferInfo& info,
                         const CaptureSettings& settings, const uint8_t* buffer);

// quor_exp_get_data on `state`: mode 0 answers the stored record count, mode 1 copies the
// first min(count, stored) records merged by start into `records` and answers how many.
int32_t GetRecords(const LibraryState& state, uint32_t mode, uint32_t count,
                   DecodedRecord* records);
