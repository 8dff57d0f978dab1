// The fixed, unattended test run of the decoder library.
#pragma once

#include <cstddef>

// units x unitBytes in `bytes`; false when the product does not fit size_t.
bool BufferByteCount(size_t unitBytes, size_t units, size_t& bytes);

// Runs the whole test from banner to key wait. Answers the process exit status: 0, or 1
// when the capture buffer or the record buffer cannot be obtained (after a one-line message
// on standard error).
int RunTestSequence();
