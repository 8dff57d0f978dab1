// The library's re-entrant core: set-up, interpretation and retrieval as functions of a state
// the caller owns. The nine exports apply these functions to the library's one state; callers
// in this project that link the core's objects (DecoderCore) keep a state of their own for
// each decode that runs at the same time, so that decodes run in parallel threads. A state is
// used by one thread at a time. Its contents are the library's own (State.h).
#pragma once

#include "DecoderLibrary.h"

#include <memory>

struct LibraryState;

// A state and its release.
using LibraryStatePointer = std::unique_ptr<LibraryState, void (*)(LibraryState*)>;

// A state as the library starts: empty slots, every parameter at its default, no records.
// Null when memory runs out.
LibraryStatePointer NewLibraryState();

// QUOR_EXP_setInterpreter on `state`.
int32_t SetSlotInterpreter(LibraryState& state, uint32_t interpreter, uint32_t slot,
                           uint32_t color);

// QUOR_EXP_setConfiguration on `state`.
int32_t SetParameterValue(LibraryState& state, uint32_t interpreter, uint32_t parameter,
                          uint32_t channel, uint32_t selection);

// quor_exp_interprete_data on `state`. The buffer is only read, so several states may
// interpret one buffer at the same time.
int32_t InterpretCapture(LibraryState& state, const SampleBufferInfo& info,
                         const CaptureSettings& settings, const uint8_t* buffer);

// quor_exp_get_data on `state`: mode 0 answers the stored record count, mode 1 copies the
// first min(count, stored) records merged by start into `records` and answers how many.
int32_t GetRecords(const LibraryState& state, uint32_t mode, uint32_t count,
                   DecodedRecord* records);
