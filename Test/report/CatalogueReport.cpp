// The catalogue report: the library's interpreters and each one's parameters, kinds and
// choices, through two 100-byte buffers.
#include "report/CatalogueReport.h"

#include "DecoderLibrary.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {

constexpr uint32_t kTextBufferSize = 100;

// Empties the buffer before a request, so a library that writes nothing leaves no stale or
// uninitialised text behind.
void ClearText(char* buffer) {
    buffer[0] = '\0';
}

// Terminates the buffer at its last byte, so no print runs past it whatever was written.
const char* TerminatedText(char* buffer) {
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

void PrintParameter(uint32_t interpreter, uint32_t parameter, char* names, char* texts) {
    ClearText(names);
    ClearText(texts);
    const int32_t kind = QUOR_EXP_GetConfigurationInfo(interpreter, parameter, names,
                                                       kTextBufferSize, texts, kTextBufferSize);
    switch (kind) {
    case QUOR_PARAMETER_CHANNEL:
        std::cout << "  [Kanal]\t\t" << TerminatedText(names) << "\n";
        break;
    case QUOR_PARAMETER_SELECTION:
        std::cout << "  [Auswahl]\t\t" << TerminatedText(names) << "\n\t\t\t "
                  << TerminatedText(texts) << "\n";
        break;
    case QUOR_PARAMETER_SELECTION_CHANNEL:
        std::cout << "  [Auswahl+Kanal]\t\t" << TerminatedText(names) << "\n\t\t\t "
                  << TerminatedText(texts) << "\n";
        break;
    default:
        std::cout << "  Parameter-Typ nicht bekannt!\n";
        break;
    }
}

} // namespace

void PrintInterpreterCatalogue() {
    char* names = static_cast<char*>(std::malloc(kTextBufferSize));
    if (names == nullptr) {
        std::cerr << "Interpreter-Liste: kein Speicher fuer den Namenspuffer.\n";
        return;
    }
    // Counts are unsigned; the loops run index < count, so even the largest count ends.
    const uint32_t count =
        static_cast<uint32_t>(QUOR_EXP_GetInterpreterNames(0, names, kTextBufferSize));
    std::cout << "\n\n|| Interpreter: " << count << std::endl;
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t interpreter = index + 1;
        ClearText(names);
        QUOR_EXP_GetInterpreterNames(interpreter, names, kTextBufferSize);
        std::cout << "\n    Interpreter Nr.: " << interpreter
                  << "; Name: " << TerminatedText(names);
    }
    std::cout << "\n\n\n";

    char* texts = static_cast<char*>(std::malloc(kTextBufferSize));
    if (texts == nullptr) {
        std::cerr << "Interpreter-Liste: kein Speicher fuer den Textpuffer.\n";
        std::free(names);
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t interpreter = index + 1;
        const uint32_t parameters = static_cast<uint32_t>(
            QUOR_EXP_GetConfigurationInfo(interpreter, 0, nullptr, 0, nullptr, 0));
        std::cout << "\nInterpreter Nr.: " << interpreter << "  (" << parameters
                  << " Parameter)\n\n";
        for (uint32_t parameterIndex = 0; parameterIndex < parameters; ++parameterIndex) {
            PrintParameter(interpreter, parameterIndex + 1, names, texts);
        }
        std::cout << "\n  ";
    }
    std::free(names);
    std::free(texts);
}
