/* A C99 user of the installed or included library: one 8N1 frame at 9600 baud through the
 * public functions, its record checked field by field. Exits 0 when everything holds. */
#include "DecoderLibrary.h"

#include <stdio.h>
#include <string.h>

enum { kSampleCount = 200, kBitSamples = 10, kFrameStart = 20, kColor = 3 };

static int Check(int holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "consumer: %s\n", what);
    }
    return holds ? 0 : 1;
}

int main(void) {
    uint8_t buffer[kSampleCount];
    SampleBufferInfo info = {0, 1, kSampleCount, 1, 0};
    CaptureSettings settings;
    DecodedRecord records[4];
    uint32_t t;
    int failures = 0;

    memset(&settings, 0, sizeof settings);
    settings.sampleRate = 96000; /* 10 samples a bit at 9600 baud */
    memset(buffer, 0, sizeof buffer);
    /* Idle high, then 'A' (0x41): start bit, eight data bits least significant first, stop. */
    for (t = 0; t < kSampleCount; ++t) {
        uint32_t bit = t < kFrameStart ? 9 : (t - kFrameStart) / kBitSamples;
        uint8_t level = bit == 0 ? 0 : bit >= 9 ? 1 : (uint8_t)((0x41u >> (bit - 1)) & 1u);
        SetBit(info, buffer, 0, t, level);
    }
    failures += Check(IsSet(info, buffer, 0, 0) == 1 && IsSet(info, buffer, 0, kFrameStart) == 0,
                      "SetBit and IsSet disagree");
    failures += Check(QUOR_EXP_GetDLLVersion() == QUOR_VERSION,
                      "the library's version differs from its headers' QUOR_VERSION");
    failures += Check(QUOR_EXP_GetInterpreterNames(0, NULL, 0) >= 6, "fewer than six interpreters");
    failures += Check(QUOR_EXP_setInterpreter(6, 1, kColor) == QUOR_OK, "slot refused");
    failures += Check(QUOR_EXP_setConfiguration(6, 2, 1, 0) == QUOR_OK, "channel refused");
    failures += Check(quor_exp_interprete_data(info, settings, buffer, 0) == QUOR_OK,
                      "interpretation failed");
    failures += Check(quor_exp_get_data(0, 0, NULL, 0, 0) == 1, "not one record");
    failures += Check(quor_exp_get_data(1, 4, records, 0, 0) == 1, "record not copied");
    failures += Check(strcmp(records[0].value, "41") == 0, "value is not 41");
    failures += Check(records[0].channel == 1 && records[0].color == kColor &&
                          records[0].type == QUOR_RECORD_DATA && records[0].start[0] == kFrameStart,
                      "record fields differ");
    failures += Check(quor_exp_get_data(9, 4, records, 0, 0) == 0, "unknown mode answered");
    if (failures == 0) {
        printf("consumer: version %u, record %s at %u\n", (unsigned)QUOR_EXP_GetDLLVersion(),
               records[0].value, (unsigned)records[0].start[0]);
    }
    return failures == 0 ? 0 : 1;
}
