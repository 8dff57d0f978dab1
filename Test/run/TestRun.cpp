// The unattended test run: banner, the library's version and catalogue, the run's set-up,
// the generated capture and an excerpt of it, the timed interpretation and retrieval, the
// records, then a wait for a key. Both buffers come from the general allocator and a
// failed allocation ends the run with a message.
#include "run/TestRun.h"

#include "DecoderLibrary.h"
#include "platform/Platform.h"
#include "report/CatalogueReport.h"
#include "report/RecordTable.h"
#include "report/SampleExcerpt.h"
#include "run/RunSetup.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {

constexpr int kExitOutOfMemory = 1;

constexpr uint32_t kRecordSize = sizeof(DecodedRecord);
constexpr uint32_t kExcerptBegin = 0;
constexpr uint32_t kExcerptEnd = 185;
constexpr uint32_t kExcerptStep = 1;

void PrintBanner() {
    std::cout << "------------------------------\n"
              << "| Test-Anwendung             |\n"
              << "------------------------------\n";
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
    ApplyRunSetup();

    const SampleBufferInfo info = RunCaptureInfo();
    const CaptureSettings capture = RunCaptureSettings();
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

    std::cout << "\n\n\nGeneriere Test-Puffer... \n";
    GenerateRunPatterns(captureBuffer);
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
