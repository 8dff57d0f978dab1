// Copying texts into callers' buffers, always terminated within the size they give.
#include "Text.h"

#include <cstring>

void CopyText(const char* text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const size_t length = std::strlen(text);
    const size_t copied = length < size ? length : size - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
}
