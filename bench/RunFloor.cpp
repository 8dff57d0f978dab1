// The floor of the test run's wall time: the run's 195,000,000 bit calls, in the run's order
// and loop shapes and with SetBit's signature, made into a function that does nothing.
// Everything else the run does (reports, interpretation) is left out.
#include "RunFloorCalls.h"

#include <cstdio>
#include <cstdlib>

int main() {
    const SampleBufferInfo info{1, 36, 5000000, 5, 0};
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t{5} * 5000000));
    ClearBuffer(info, buffer);
    SetLine(info, buffer, kFloorClock, 0);
    SetLine(info, buffer, kFloorSelect, 1);
    WriteWord(info, buffer, 4, 0xAA);
    WriteWord(info, buffer, 80, 0x00);
    WriteWord(info, buffer, 150, 0x7B);
    SetLine(info, buffer, kFloorUartLine, 1);
    WriteFrame(info, buffer, 5, 0x00);
    WriteFrame(info, buffer, 65, 0xFF);
    WriteFrame(info, buffer, 125, 0x03);
    std::printf("%s\n", buffer != nullptr ? "done" : "no buffer");
    return 0;
}
