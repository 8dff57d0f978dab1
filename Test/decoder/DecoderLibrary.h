/* The decoder library's nine functions, as the library defines them and the program calls
 * them. This is the library's public header: what it promises is written here.
 *
 * Bit layout: sample t occupies bytes t x bytesPerSample ... t x bytesPerSample +
 * bytesPerSample - 1; channel c is bit c mod 8 (least significant first) of byte c / 8 of
 * its sample. A buffer description is valid when the buffer is not null, channelCount >= 1,
 * bytesPerSample >= 1, channelCount <= 8 x bytesPerSample and bytesPerSample x sampleCount
 * fits the address space.
 *
 * Results: functions that answer a count or a kind answer 0 for a request they cannot
 * serve, never a negative number. Every other function answers QUOR_OK or one of the
 * negative QUOR_ERR_* codes; a refused request changes nothing. Text written into a
 * caller's buffer is always zero-terminated within the given size, truncated if needed; a
 * size of 0 or a null buffer writes nothing.
 *
 * The library keeps one process-wide state and is called from one thread. */
#ifndef DECODER_LIBRARY_H
#define DECODER_LIBRARY_H

#include "CaptureRecords.h"

#if defined(_WIN32)
#if defined(DLL_BUILDING_LIBRARY)
#define DLL_API __declspec(dllexport)
#else
#define DLL_API __declspec(dllimport)
#endif
#else
#define DLL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    QUOR_OK = 0,
    QUOR_ERR_MISSING_BUFFER = -1,             /* a needed buffer is null */
    QUOR_ERR_INVALID_DESCRIPTION = -2,        /* the SampleBufferInfo breaks the rules above */
    QUOR_ERR_OUT_OF_RANGE = -3,               /* a number (index, slot, channel, selection...) */
    QUOR_ERR_INCONSISTENT_CONFIGURATION = -4, /* a slot's set-up does not fit the capture */
    QUOR_ERR_OUT_OF_MEMORY = -5,
    QUOR_ERR_NOT_AVAILABLE = -6 /* the interpreter is catalogued but has no decoder yet */
};

/* SPI (interpreter 5): data are taken at the level of the sampling-edge sample (rising edge
 * in modes 0 and 3, falling in 1 and 2; mode = 2 x CPOL + CPHA), 8-bit words. With a select
 * line only edges while it is low count; a select toggle at an edge's sample applies first;
 * release after 1 ... 7 bits gives QUOR_RECORD_INCOMPLETE_WORD with those bits. Without it
 * words are framed by bit count from the first sampling edge. MOSI and MISO give records of
 * their own (MOSI first). A word starts at the select assertion (first word of a selection)
 * or the sample after the previous word, the first word without select at its first edge;
 * it ends at the earliest of: the sample before release, the sample before the next
 * sampling edge, one bit period (its last two edges apart) after its last edge less one,
 * the capture's last sample. A word open at the capture's end gives no record.
 *
 * UART (interpreter 6): idle high; a frame starts at a falling edge (not at a line low from
 * sample 0). Bits are taken at their middles, positions start + floor(q x sampleRate /
 * (4 x baud)) for quarter bit q, never rounded to whole samples per bit; a half stop bit
 * at the middle of its half. A start bit high at its middle is skipped as a glitch. Data
 * least significant bit first; the stop bits are not checked for "keine". A frame lasts
 * ceil(bits x sampleRate / baud) samples (clamped to the capture); one whose sampled
 * middles do not all lie inside the capture gives no record. Sample rate 0 or a baud rate
 * above it: QUOR_ERR_INCONSISTENT_CONFIGURATION for that slot. */

/* Record types (DecodedRecord.type). A faulty unit still carries its decoded value. */
enum {
    QUOR_RECORD_DATA = 1,
    QUOR_RECORD_PARITY_ERROR = 16,   /* UART frame whose parity bit is wrong */
    QUOR_RECORD_FRAMING_ERROR = 17,  /* UART frame with a low stop bit (wins over parity) */
    QUOR_RECORD_INCOMPLETE_WORD = 18 /* SPI word cut short by the select line */
};

/* Display formats (DecodedRecord.text), the choices of every "Darstellung" parameter. */
enum {
    QUOR_FORMAT_HEX = 1,
    QUOR_FORMAT_DECIMAL = 2,
    QUOR_FORMAT_BINARY = 3,
    QUOR_FORMAT_ASCII = 4
};

/* Kinds of interpreter parameters. */
enum {
    QUOR_PARAMETER_CHANNEL = 1,          /* takes a channel (1-based, 0 = none), selection 0 */
    QUOR_PARAMETER_SELECTION = 2,        /* takes a selection (from 1), channel 0 */
    QUOR_PARAMETER_SELECTION_CHANNEL = 3 /* takes both */
};

#define QUOR_SLOT_COUNT 8

/* major x 10000 + minor x 100 + patch of the project version. */
DLL_API uint32_t QUOR_EXP_GetDLLVersion(void);

/* index 0: answers the number of interpreters. index 1 ... count: writes that interpreter's
 * name into nameBuffer and answers QUOR_OK, or an error code. */
DLL_API int32_t QUOR_EXP_GetInterpreterNames(uint32_t index, char* nameBuffer, uint32_t bufferSize);

/* parameter 0: answers the interpreter's parameter count (0 for an unknown interpreter).
 * parameter 1 ... count: answers the parameter's kind (QUOR_PARAMETER_*), writes its name
 * and, for selection kinds, the text of its choices ("1=Hex 2=Dez ..."); 0 when unknown. */
DLL_API int32_t QUOR_EXP_GetConfigurationInfo(uint32_t interpreter, uint32_t parameter,
                                              char* nameBuffer, uint32_t nameSize, char* textBuffer,
                                              uint32_t textSize);

/* Decoding slot `slot` (1 ... QUOR_SLOT_COUNT) runs `interpreter` (1 ... count; 0 empties
 * the slot); its records carry `color` (0 ... 255). */
DLL_API int32_t QUOR_EXP_setInterpreter(uint32_t interpreter, uint32_t slot, uint32_t color);

/* Sets one parameter of an interpreter, shared by every slot that runs it. Channels count
 * from 1 (0 = none, at most 255); selections from 1 up to the number of listed choices. A
 * channel beyond the capture's channelCount is reported when interpreting. */
DLL_API int32_t QUOR_EXP_setConfiguration(uint32_t interpreter, uint32_t parameter,
                                          uint32_t channel, uint32_t selection);

/* Runs every filled slot over the whole capture and replaces the stored records, merged by
 * start (ties: slot number, then production order). A slot whose set-up does not fit the
 * capture decodes nothing and the call answers the error, while other slots still decode.
 * An invalid description or a missing buffer changes nothing. `reserved` is not read. */
DLL_API int32_t quor_exp_interprete_data(SampleBufferInfo info, CaptureSettings settings,
                                         const uint8_t* buffer, int32_t reserved);

/* mode 0: answers the number of stored records. mode 1: copies min(count, stored) records
 * into `records` (never more than count x 45 bytes) and answers how many it copied. Both
 * answer counts: a request retrieval cannot serve (an unknown mode, a null buffer) answers 0
 * and writes nothing. The reserved arguments are not read. */
DLL_API int32_t quor_exp_get_data(uint32_t mode, uint32_t count, DecodedRecord* records,
                                  int32_t reserved1, int32_t reserved2);

/* Sets channel `channel` of sample `sample` to `value` (non-zero = 1). */
DLL_API int32_t SetBit(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint32_t sample,
                       uint8_t value);

/* Answers 1 when the bit is set, 0 when it is clear or the request is invalid. */
DLL_API int32_t IsSet(SampleBufferInfo info, const uint8_t* buffer, uint32_t channel,
                      uint32_t sample);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DECODER_LIBRARY_H */
