// Comparing our 1-Wire records with the annotations of sigrok-cli's onewire_link decoder,
// which reads the link layer as we do but gives one annotation a bit: its bits are put
// together into bytes here, as ours are.
#pragma once

#include "SigrokSupport.h"

#include <cstdint>
#include <string>
#include <vector>

// One reset or one byte (or the bits left before a reset or the capture's end).
struct OneWireUnit {
    uint8_t type;     // QUOR_RECORD_RESET_PRESENCE, _RESET_NO_PRESENCE, _DATA, _INCOMPLETE_WORD
    uint32_t start;   // the reset's or the first slot's falling edge
    std::string bits; // the bits, most significant first (as the binary display format shows)
};

// sigrok-cli's units from its onewire_link annotations (production order) on line `channel`
// (0-based) of `capture`. Where the two differ on purpose:
// - sigrok-cli ends a slot at a falling edge less than a slot time after the slot's own and
//   warns "Time slot not long enough", reading no bit for either; we read a falling edge up
//   to the sampling point as ringing inside the slot and the slot's bit at its sampling
//   point. Its annotations starting within `samplingOffset` samples after a slot's falling
//   edge are dropped, and a warned slot's bit is read from the capture at that point.
// - sigrok-cli reads no bit for a slot whose slot time (60 / 6 us) runs past the capture's
//   end; we read it when its sampling point lies inside. Falling edges after its last
//   annotation are read from the capture as we read slots.
// Any other warning fails the comparison: the traffic compared stays where both read alike.
std::vector<OneWireUnit> SigrokOneWireUnits(const std::vector<Annotation>& annotations,
                                            const TestCapture& capture, uint32_t channel,
                                            uint32_t samplingOffset);

// Our units of one line (1-based channel), from records in the binary display format.
std::vector<OneWireUnit> OurOneWireUnits(const std::vector<DecodedRecord>& records,
                                         uint8_t channel);

// Same units in the same order, with the same starts.
void ExpectSameOneWireUnits(const std::vector<OneWireUnit>& ours,
                            const std::vector<OneWireUnit>& theirs);

// The offset of a slot's sampling point at `sampleRate`: the last sample sooner than 15 us
// (standard) or 2 us (overdrive) after its falling edge's sample.
uint32_t OneWireSamplingOffset(uint32_t sampleRate, bool overdrive);
