// Standard input read whole as bytes: on Windows the stream is switched to binary first, so
// that no line ending is translated and no 0x1A byte ends it early.
#include "CaptureInternal.h"

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

bool ReadStandardInput(std::vector<uint8_t>& bytes, CaptureReading& reading) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    constexpr size_t kPiece = size_t{1} << 20;
    size_t used = 0;
    for (;;) {
        bytes.resize(used + kPiece);
        const size_t got = std::fread(bytes.data() + used, 1, kPiece, stdin);
        used += got;
        if (got < kPiece) {
            break;
        }
    }
    bytes.resize(used);
    if (std::ferror(stdin) != 0) {
        return Fail(reading, CaptureProblem::kUnreadable, "standard input: read error");
    }
    return true;
}
