// UART: asynchronous serial line (RX) and optional second line (TX) of the same format.
#include "Interpreter.h"

namespace {

const ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("Daten (RX)", true),
    SelectionParameter("Baudrate",
                       "1=110 2=300 3=600 4=1200 5=2400 6=4800 7=9600 8=14400 9=19200 10=38400 "
                       "11=57600 12=115200",
                       12, 7),
    SelectionParameter("Datenbits", "1=2 2=3 3=4 4=5 5=6 6=7 7=8 8=9", 8, 7),
    SelectionParameter("Paritaet", "1=keine 2=ungerade 3=gerade 4=Mark 5=Space", 5, 1),
    SelectionParameter("Stoppbits", "1=keine 2=0,5 3=1 4=1,5 5=2", 5, 3),
    ChannelParameter("Daten (TX)", false),
};

int32_t DecodeUart(const DecodeInput& /*input*/, std::vector<DecodedRecord>& /*records*/) {
    return QUOR_OK;
}

} // namespace

const InterpreterDescriptor kUartInterpreter{"UART", kParameters, CountOf(kParameters), DecodeUart};
