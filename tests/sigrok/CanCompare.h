// Comparing our CAN records with sigrok-cli's CAN annotations: the frames' fields as tokens
// in order ("id 222", "xid 1234567", "rtr", "fd brs", "dlc 5", "data 0", "crc 66DA", "ack"),
// each with its first sample. A CAN FD frame's CRC gives no token: sigrok-cli shows the stuff
// count and the fixed stuff bits as part of the sequence and checks nothing.
#pragma once

#include "SigrokSupport.h"

#include <cstdint>
#include <string>
#include <vector>

struct CanToken {
    uint32_t start;
    std::string text;
};

// sigrok-cli's -A argument for the annotations SigrokCanTokens reads.
inline constexpr const char* kSigrokCanAnnotations =
    "can=id:full-id:rtr:reserved-bit:dlc:data:crc-sequence:ack-slot";

std::vector<CanToken> SigrokCanTokens(const std::vector<Annotation>& annotations);

// Our records of one line (1-based channel); error records give no token.
std::vector<CanToken> OurCanTokens(const std::vector<DecodedRecord>& records, uint8_t channel);

// The tokens without the ACK slots of CAN FD frames: sigrok-cli removes the dynamic stuff
// bits' pattern from the fixed stuff bits of a CAN FD frame's CRC field, and takes CRC-21 for
// 16 data bytes, so that the bit it reads as the ACK slot may be another.
std::vector<CanToken> WithoutFdAckSlots(const std::vector<CanToken>& tokens);

// Same tokens in the same order; each of our fields starts within `bitTime` samples before
// sigrok's (our identifier: up to two bits before, from the start of frame).
void ExpectSameCanTokens(const std::vector<CanToken>& ours, const std::vector<CanToken>& theirs,
                         double bitTime);
