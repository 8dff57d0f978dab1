// Copying texts into callers' buffers.
#pragma once

#include <cstdint>

// Writes `text` into `buffer` of `size` bytes, truncated so that it always ends with a zero
// byte inside the buffer. A null buffer or a size of 0 writes nothing.
void CopyText(const char* text, char* buffer, uint32_t size);
