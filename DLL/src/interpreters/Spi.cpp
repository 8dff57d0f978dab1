// SPI: clock, MOSI and optional MISO data lines, optional active-low select.
#include "Interpreter.h"

namespace {

const ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("Takt (SCK)", true),
    ChannelParameter("Daten (MOSI)", false),
    ChannelParameter("Chip-Select (CS)", false),
    SelectionParameter("Taktpolaritaet", "1=Ruhe low 2=Ruhe high", 2, 1),
    SelectionParameter("Taktphase", "1=erste Flanke 2=zweite Flanke", 2, 1),
    SelectionParameter("Bitfolge", "1=MSB zuerst 2=LSB zuerst", 2, 1),
    ChannelParameter("Daten (MISO)", false),
};

int32_t DecodeSpi(const DecodeInput& /*input*/, std::vector<DecodedRecord>& /*records*/) {
    return QUOR_OK;
}

} // namespace

const InterpreterDescriptor kSpiInterpreter{"SPI", kParameters, CountOf(kParameters), DecodeSpi};
