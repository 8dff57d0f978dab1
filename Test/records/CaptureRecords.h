/* The three records that cross the boundary between the test program and the decoder
 * library. Both sides compile against this one header, so their layouts cannot drift
 * apart. All multi-byte values are little-endian. */
#ifndef QUOR_CAPTURE_RECORDS_H
#define QUOR_CAPTURE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Describes one capture buffer of bytesPerSample x sampleCount bytes. Always passed by value. */
typedef struct SampleBufferInfo {
    int32_t leadValue;       /* carried through untouched; the library gives it no meaning */
    uint32_t channelCount;   /* channels (bit lines) per sample */
    uint32_t sampleCount;    /* samples in the buffer */
    uint32_t bytesPerSample; /* bytes one sample occupies */
    int32_t tailValue;       /* carried through untouched; the library gives it no meaning */
} SampleBufferInfo;

/* Settings of a capture: 42 words, of which only word 3 (sampleRate) has a meaning. The
 * other words are kept for the layout; callers zero them and the library never reads them. */
typedef struct CaptureSettings {
    uint32_t unusedWords1To2[2];
    uint32_t sampleRate; /* samples per second */
    uint32_t unusedWords4To42[39];
} CaptureSettings;

#define DECODED_RECORD_VALUE_SIZE 33

/* One decoded unit. Every field is a byte or an array of bytes, so the record is packed
 * (45 bytes, alignment 1) without compiler extensions, and the 32-bit fields read the
 * same on any host. Records lie back to back, record i at byte 45 x i. */
typedef struct DecodedRecord {
    uint8_t text;    /* display format of value: 1 hex, 2 decimal, 3 binary, 4 ASCII */
    uint8_t type;    /* what the record is, one of QUOR_RECORD_* */
    uint8_t color;   /* the colour of the slot that produced it */
    uint8_t channel; /* 1-based channel of the line the record was read from */
    char value[DECODED_RECORD_VALUE_SIZE]; /* text; ends at the first zero byte, if any */
    uint8_t start[4];   /* first sample of the unit, unsigned 32-bit little-endian */
    uint8_t nLength[4]; /* samples from start to the unit's last sample, inclusive */
} DecodedRecord;

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(SampleBufferInfo) == 20, "SampleBufferInfo is five 32-bit words");
static_assert(offsetof(SampleBufferInfo, leadValue) == 0, "leadValue is word 1");
static_assert(offsetof(SampleBufferInfo, channelCount) == 4, "channelCount is word 2");
static_assert(offsetof(SampleBufferInfo, sampleCount) == 8, "sampleCount is word 3");
static_assert(offsetof(SampleBufferInfo, bytesPerSample) == 12, "bytesPerSample is word 4");
static_assert(offsetof(SampleBufferInfo, tailValue) == 16, "tailValue is word 5");

static_assert(sizeof(CaptureSettings) == 168, "CaptureSettings is 42 32-bit words");
static_assert(offsetof(CaptureSettings, sampleRate) == 8, "sampleRate is word 3");

static_assert(sizeof(DecodedRecord) == 45, "DecodedRecord is 45 packed bytes");
static_assert(alignof(DecodedRecord) == 1, "DecodedRecords lie back to back");
static_assert(offsetof(DecodedRecord, text) == 0, "text at byte 0");
static_assert(offsetof(DecodedRecord, type) == 1, "type at byte 1");
static_assert(offsetof(DecodedRecord, color) == 2, "color at byte 2");
static_assert(offsetof(DecodedRecord, channel) == 3, "channel at byte 3");
static_assert(offsetof(DecodedRecord, value) == 4, "value at bytes 4-36");
static_assert(offsetof(DecodedRecord, start) == 37, "start at bytes 37-40");
static_assert(offsetof(DecodedRecord, nLength) == 41, "nLength at bytes 41-44");
#endif

#endif /* QUOR_CAPTURE_RECORDS_H */
