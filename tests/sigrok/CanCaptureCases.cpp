// The CAN real capture.
#include "CanCompare.h"
#include "CanLines.h"
#include "SigrokCaptureCases.h"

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
                        "222 5 00 11 22 33 44 66DA ACK"}};
}
