// The I2C real capture.
#include "I2cCompare.h"
#include "I2cLines.h"
#include "SigrokCaptureCases.h"

std::vector<CaptureCase> I2cCaptureCases() {
    return {CaptureCase{"WiiNunchukInit",
                        "wii_nunchuk_init.sr",
                        [] {
                            ConfigureI2c(I2cPins{0, 1}, false);
                            QUOR_EXP_setInterpreter(kI2cInterpreterNumber, 1, 1);
                        },
                        "i2c:scl=SCL:sda=SDA",
                        {{2, "i2c"}},
                        [](const TestCapture&, const std::vector<DecodedRecord>& ours,
                           const std::vector<Annotation>& theirs, const ComparedLine& line) {
                            const std::vector<I2cToken> tokens = SigrokI2cTokens(theirs);
                            ExpectSameI2cTokens(OurI2cTokens(ours, line.channel), tokens);
                            return tokens.size();
                        },
                        8,
                        "S 52 A 40 A 00"}};
}
