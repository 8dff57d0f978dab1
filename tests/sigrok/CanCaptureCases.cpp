// The CAN real captures: a classic frame at 125 kbit/s, a CAN FD frame with a bit rate switch.
#include "CanCompare.h"
#include "CanLines.h"
#include "SigrokCaptureCases.h"

#include <gtest/gtest.h>

#include <algorithm>

std::vector<CaptureCase> CanCaptureCases() {
    // Channel 2 is CAN_RX. sigrok-cli samples at 70 % of the bit unless told otherwise; ours
    // is fixed at 75 %.
    return {CaptureCase{"Mcp2515At125k",
                        "mcp2515dm-bm-125kbits_msg_222_5bytes.sr",
                        [] {
                            ConfigureCan(2, 125000);
                            QUOR_EXP_setInterpreter(kCanInterpreterNumber, 1, 1);
                        },
                        "can:can_rx=CAN_RX:nominal_bitrate=125000:sample_point=75",
                        {{3, kSigrokCanAnnotations}},
                        [](const TestCapture& capture, const std::vector<DecodedRecord>& ours,
                           const std::vector<Annotation>& theirs, const ComparedLine& line) {
                            const double bitTime = capture.settings.sampleRate / 125000.0;
                            const std::vector<CanToken> tokens = SigrokCanTokens(theirs);
                            ExpectSameCanTokens(OurCanTokens(ours, line.channel), tokens, bitTime);
                            return tokens.size();
                        },
                        27,
                        "222 5 00 11 22 33 44 66DA ACK"},
            // A CAN FD frame with a bit rate switch and 64 data bytes; its CRC-21, which
            // sigrok-cli does not check, holds.
            CaptureCase{"CanFdExtendedBrs64Bytes",
                        "can_fd_ext_brs_64.sr",
                        [] {
                            ConfigureCan(0, 1000000, QUOR_FORMAT_HEX, 2000000);
                            QUOR_EXP_setInterpreter(kCanInterpreterNumber, 1, 1);
                        },
                        "can:can_rx=CAN_L:nominal_bitrate=1000000:fast_bitrate=2000000:"
                        "sample_point=75",
                        {{1, kSigrokCanAnnotations}},
                        [](const TestCapture& capture, const std::vector<DecodedRecord>& ours,
                           const std::vector<Annotation>& theirs, const ComparedLine& line) {
                            const double bitTime = capture.settings.sampleRate / 1000000.0;
                            const std::vector<CanToken> tokens = SigrokCanTokens(theirs);
                            ExpectSameCanTokens(OurCanTokens(ours, line.channel), tokens, bitTime);
                            const auto crc =
                                std::find_if(ours.begin(), ours.end(), [](const DecodedRecord& r) {
                                    return r.type == QUOR_RECORD_CAN_CRC ||
                                           r.type == QUOR_RECORD_CRC_ERROR;
                                });
                            EXPECT_TRUE(crc != ours.end() && crc->type == QUOR_RECORD_CAN_CRC &&
                                        ValueOf(*crc) == "153747");
                            return tokens.size();
                        },
                        68,
                        "00000042 FD BRS F 00 01 02"}};
}
