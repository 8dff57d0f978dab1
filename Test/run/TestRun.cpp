#include "run/TestRun.h"

#include "DecoderLibrary.h"
#include "platform/Platform.h"
#include "report/CatalogueReport.h"
#include "report/RecordTable.h"
#include "report/SampleExcerpt.h"
#include "synth/AsyncSerial.h"
#include "synth/ClockedSerial.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {

constexpr int kExitOutOfMemory = 1;

// Interpreter slots: (interpreter, slot, colour).
struct InterpreterSetting {
    uint32_t interpreter;
    uint32_t slot;
    uint32_t color;
};

// One parameter value; channels count from 1 here, 0 marks a selection parameter.
struct ParameterSetting {
    uint32_t interpreter;
    uint32_t parameter;
    uint32_t channel;
    uint32_t selection;
};

constexpr InterpreterSetting kInterpreterSettings[] = {
    {5, 1, 7},
    {6, 2, 6},
    {6, 1, 7},
    {5, 2, 6},
};

// Interpreter 5 (SPI) reads the clocked serial lines: clock 3, data 4, select 2. Interpreter
// 6 (UART) reads the asynchronous line 7 at 9600 baud, 8 data bits, odd parity, 1 stop bit.
constexpr ParameterSetting kParameterSettings[] = {
    {5, 1, 0, 1}, {5, 2, 3, 0}, {5, 3, 4, 0}, {5, 4, 2, 0}, {5, 5, 0, 1},
    {5, 6, 0, 1}, {5, 7, 0, 1}, {6, 1, 0, 1}, {6, 2, 7, 0}, {6, 3, 0, 7},
    {6, 4, 0, 7}, {6, 5, 0, 2}, {6, 6, 0, 3},
};

constexpr uint32_t kRecordSize = sizeof(DecodedRecord);
constexpr uint32_t kExcerptBegin = 0;
constexpr uint32_t kExcerptEnd = 185;
constexpr uint32_t kExcerptStep = 1;

void PrintBanner() {
    std::cout << "------------------------------\n"
              << "| Test-Anwendung             |\n"
              << "------------------------------\n";
}

void SetUpInterpreters() {
    for (const InterpreterSetting& setting : kInterpreterSettings) {
        QUOR_EXP_setInterpreter(setting.interpreter, setting.slot, setting.color);
    }
    for (const ParameterSetting& setting : kParameterSettings) {
        QUOR_EXP_setConfiguration(setting.interpreter, setting.parameter, setting.channel,
                                  setting.selection);
    }
}

// A block from the general allocator; a request for 0 bytes asks for 1, so that an empty
// block is told apart from a failed one.
void* AllocateBlock(size_t bytes) {
    return std::malloc(bytes != 0 ? bytes : 1);
}

} // namespace

bool BufferByteCount(size_t unitBytes, size_t units, size_t& bytes) {
    if (unitBytes != 0 && units > SIZE_MAX / unitBytes) {
        return false;
    }
    bytes = unitBytes * units;
    return true;
}

int RunTestSequence() {
    PrintBanner();
    std::cout << " - Verwendete DLL-Version: " << QUOR_EXP_GetDLLVersion() << "\n";
    PrintInterpreterCatalogue();
    SetUpInterpreters();

    const SampleBufferInfo info{1, 36, 5'000'000, 5, 0};
    CaptureSettings capture{}; // every word the run gives no value stays 0
    capture.sampleRate = 50'000;
    size_t captureBytes = 0;
    uint8_t* captureBuffer = nullptr;
    if (BufferByteCount(info.bytesPerSample, info.sampleCount, captureBytes)) {
        captureBuffer = static_cast<uint8_t*>(AllocateBlock(captureBytes));
    }
    if (captureBuffer == nullptr) {
        std::cout.flush();
        std::cerr << "Fehler: kein Speicher fuer den Aufnahme-Puffer ("
                  << static_cast<unsigned long long>(info.bytesPerSample) * info.sampleCount
                  << " Bytes).\n";
        return kExitOutOfMemory;
    }
    const ClockedSerialSettings clockedSerial{2, 3, 1, {0, 0, 8, 0}};
    const AsyncSerialSettings asyncSerial{6, 9600, 8, kParityOdd, 0, 1.0f};

    std::cout << "\n\n\nGeneriere Test-Puffer... \n";
    // The clocked pattern clears the whole buffer, so it must come first.
    GenerateClockedSerialPattern(info, clockedSerial, captureBuffer);
    GenerateAsyncSerialPattern(info, capture, asyncSerial, captureBuffer);
    std::cout << "..Test-Puffer erstellt.\n";

    PrintSampleExcerpt(info, captureBuffer, kExcerptBegin, kExcerptEnd, kExcerptStep);

    // Timed: interpretation, record count, record buffer and retrieval.
    const uint32_t startTick = ReadTickCount();
    quor_exp_interprete_data(info, capture, captureBuffer, 0);
    const uint32_t recordCount = static_cast<uint32_t>(quor_exp_get_data(0, 0, nullptr, 0, 0));
    size_t recordBytes = 0;
    DecodedRecord* records = nullptr;
    if (BufferByteCount(kRecordSize, recordCount, recordBytes)) {
        records = static_cast<DecodedRecord*>(AllocateBlock(recordBytes));
    }
    if (records == nullptr) {
        std::cout.flush();
        std::cerr << "Fehler: kein Speicher fuer " << recordCount << " Datensaetze ("
                  << static_cast<unsigned long long>(kRecordSize) * recordCount << " Bytes).\n";
        std::free(captureBuffer);
        return kExitOutOfMemory;
    }
    quor_exp_get_data(1, recordCount, records, 0, 0);
    const uint32_t elapsed = ElapsedTicks(startTick, ReadTickCount());

    SendDebugMessage(" [APP] Daten konvertiert");
    std::cout << "\n\n\nDataConvert() ausgefuehrt, Dauer: " << elapsed << "ms.";
    PrintDecodedRecords(records, recordCount);

    std::cout.flush(); // everything is on screen before the program waits
    WaitForKeyPress();
    // Both buffers lived for the whole run; they are handed back only as the program ends.
    std::free(records);
    std::free(captureBuffer);
    return 0;
}
