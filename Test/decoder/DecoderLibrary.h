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

/* Channel numbering. SetBit and IsSet count channels from 0 (bit c mod 8 of byte c / 8, as
 * above). Everything else counts them from 1: channel parameters of
 * QUOR_EXP_setConfiguration (0 = none, at most 255) and DecodedRecord.channel. Channel c of
 * a setting is bit c - 1 of the sample. Slots count from 1 (1 ... QUOR_SLOT_COUNT),
 * interpreters, parameters and selections from 1 as well.
 *
 * Value texts (DecodedRecord.value, zero-terminated, at most 32 characters), by the
 * interpreter's "Darstellung" selection: 1 hex, upper case, two digits a byte of the unit
 * ("AA"; a 9-bit UART frame "01FF"); 2 decimal without leading zeros ("170"); 3 binary, one
 * digit a bit of the unit, most significant first ("10101010"); 4 ASCII, the character when
 * it is printable (0x20 ... 0x7E), else the hex form. A record that marks a condition or an
 * acknowledge carries a short fixed text instead, in every format.
 *
 * Slot errors. quor_exp_interprete_data replaces the stored records on every call that
 * gets a valid description and a buffer. A slot whose set-up does not fit the capture (a
 * required channel unset, a channel beyond channelCount, a sample rate the interpreter cannot
 * work with, a line the interpreter needs unset) stores no records; the other slots' records
 * are stored as usual and the call answers the first slot's error in slot order. Set-ups are
 * checked so on every capture, one of no samples too. An invalid description, a null buffer
 * or running out of memory keeps the records stored before.
 *
 * Parameters of each interpreter: number, kind (C channel, S selection, C+S both), name as
 * the catalogue gives it, choices, default. A parameter never set has its default; a channel
 * parameter's default is 0 (none). "required": the slot is refused while the channel is 0.
 *
 * 1 Parallel
 *     1  S    Darstellung       1=Hex 2=Dez 3=Bin 4=ASCII                      1
 *     2  C+S  Takt              1=steigend 2=fallend 3=beide                   none / 1
 *             (no clock: a record at every change of the bus value)
 *     3 ... 10  C  D0 ... D7    the bus lines, D0 as bit 0; an unset line is not part of it
 *             (at least one required)
 *   Records: QUOR_RECORD_DATA, one a bus value; channel: the lowest set data line.
 * 2 I2C
 *     1  S    Darstellung       1=Hex 2=Dez 3=Bin 4=ASCII                      1
 *     2  C    SCL                                                              required
 *     3  C    SDA                                                              required
 *     4  S    Adresse           1=7 Bit 2=8 Bit mit R/W                        1
 *   Records: QUOR_RECORD_START, _REPEATED_START, _STOP, _ADDRESS_WRITE, _ADDRESS_READ,
 *   _DATA, _ACK, _NACK, _INCOMPLETE_WORD; channel: SDA.
 * 3 1-Wire
 *     1  S    Darstellung       1=Hex 2=Dez 3=Bin 4=ASCII                      1
 *     2  C    Daten                                                            required
 *     3  S    Geschwindigkeit   1=Standard 2=Overdrive                         1
 *   Records: QUOR_RECORD_RESET_PRESENCE, _RESET_NO_PRESENCE, _DATA, _INCOMPLETE_WORD;
 *   channel: Daten.
 * 4 CAN
 *     1  S    Darstellung       1=Hex 2=Dez 3=Bin 4=ASCII                      1
 *     2  C    RX                                                               required
 *     3  S    Bitrate           1=10k 2=20k 3=50k 4=100k 5=125k 6=250k 7=500k  5 (125k)
 *                               8=800k 9=1M
 *     4  S    Datenbitrate      a number: bit/s of a CAN FD data phase, 0 ...  0 (none)
 *                               20,000,000 (0: none)
 *   Records: QUOR_RECORD_CAN_IDENTIFIER, _CAN_EXTENDED_IDENTIFIER, _CAN_REMOTE_REQUEST,
 *   _CAN_FD_FRAME, _CAN_DLC, _DATA, _CAN_CRC, _CRC_ERROR, _CAN_ACK, _CAN_NO_ACK,
 *   _CAN_OVERLOAD, _STUFF_ERROR, _FORM_ERROR; channel: RX.
 * 5 SPI
 *     1  S    Darstellung       1=Hex 2=Dez 3=Bin 4=ASCII                      1
 *     2  C    Takt (SCK)                                                       required
 *     3  C    Daten (MOSI)
 *     4  C    Chip-Select (CS)  active low; unset: words framed by bit count alone
 *     5  S    Taktpolaritaet    1=Ruhe low 2=Ruhe high                         1
 *     6  S    Taktphase         1=erste Flanke 2=zweite Flanke                 1
 *     7  S    Bitfolge          1=MSB zuerst 2=LSB zuerst                      1
 *     8  C    Daten (MISO)      a second data line, same clock and select
 *   Records: QUOR_RECORD_DATA for each 8-bit word, QUOR_RECORD_INCOMPLETE_WORD for a word
 *   cut short by the select line; channel: the data line (MOSI or MISO).
 * 6 UART
 *     1  S    Darstellung       1=Hex 2=Dez 3=Bin 4=ASCII                      1
 *     2  C    Daten (RX)                                                       required
 *     3  S    Baudrate          1=110 2=300 3=600 4=1200 5=2400 6=4800         7 (9600)
 *                               7=9600 8=14400 9=19200 10=38400 11=57600
 *                               12=115200
 *     4  S    Datenbits         1=2 2=3 3=4 4=5 5=6 6=7 7=8 8=9                7 (8 bits)
 *     5  S    Paritaet          1=keine 2=ungerade 3=gerade 4=Mark 5=Space     1 (keine)
 *     6  S    Stoppbits         1=keine 2=0,5 3=1 4=1,5 5=2                    3 (1)
 *             (keine: the stop bit is not checked)
 *     7  C    Daten (TX)        a second line in the same format
 *   Records: QUOR_RECORD_DATA, QUOR_RECORD_PARITY_ERROR, QUOR_RECORD_FRAMING_ERROR, one a
 *   frame; channel: the line (RX or TX). */

#ifndef QUOR_DECODER_LIBRARY_H
#define QUOR_DECODER_LIBRARY_H

#include "CaptureRecords.h"
#include "DecoderLibraryVersion.h"

/* How the nine functions are declared: exported by the library's own build
 * (QUOR_BUILDING_LIBRARY) and imported by its users on Windows, of default visibility
 * elsewhere. A user that links the library's objects statically defines QUOR_API as empty
 * before including this header. */
#ifndef QUOR_API
#if defined(_WIN32)
#if defined(QUOR_BUILDING_LIBRARY)
#define QUOR_API __declspec(dllexport)
#else
#define QUOR_API __declspec(dllimport)
#endif
#else
#define QUOR_API __attribute__((visibility("default")))
#endif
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
    QUOR_ERR_NOT_AVAILABLE = -6 /* kept for callers that name it: no function of this version
                                   answers it (every catalogued interpreter decodes) */
};

/* Parallel (interpreter 1): the bus is the set data lines, D0 as bit 0 ... D7 as bit 7; an
 * unset line is no part of the bus and reads 0, and no data line set is
 * QUOR_ERR_INCONSISTENT_CONFIGURATION for that slot. Without a clock (Takt channel 0) each
 * stretch of constant bus value is one QUOR_RECORD_DATA record from its first sample to its
 * last: the first starts at sample 0, the last ends at the capture's last sample. With a
 * clock, each of its edges of the selected kind (steigend, fallend, beide; sample 0 is no
 * edge) gives one record holding the bus value at the edge's sample (the first sample at the
 * new clock level), lasting from there to the sample before the next such edge, the last to
 * the capture's last sample; nothing before the first edge. The clock may be one of the data
 * lines. channel: that of the lowest-numbered set data line (D0 when set), whatever channels
 * the lines lie on. value: the bus value as a byte in hex (two digits, "0A" also on a bus of
 * four lines), decimal or ASCII; in binary one digit for each bit from the highest set line
 * down to D0 ("1010" on D0 ... D3, "10000101" on D0, D2 and D7 with all three high). A bus
 * that changes at every sample gives one record (45 bytes) a sample. */

/* I2C (interpreter 2): SCL and SDA required; no assumption on the clock's timing (any
 * stretching). A change of SDA between two samples at which SCL is high is a condition:
 * falling START ("S", or "Sr" inside a transaction), rising STOP ("P"; outside a
 * transaction it is ignored); the record starts at the first sample at the new SDA level,
 * nLength 1. Nothing is decoded before the first START (a capture starting inside traffic
 * or on an idle bus) nor between a STOP and the next START. Otherwise each SCL rise takes
 * one bit, SDA at the rise's sample (an SDA change on that very sample sets the bit up); the
 * bit counts once SCL falls again with no condition in between, so the clock pulse of a
 * repeated start or stop carries no bit. Eight bits, most significant first, are a byte,
 * the ninth its acknowledge. A byte record starts at its first bit's SCL rise and ends at
 * the last sample SCL is high in its eighth bit; QUOR_RECORD_ACK ("A", SDA low) and
 * QUOR_RECORD_NACK ("N") span the ninth bit's high phase. The first byte after a START or
 * repeated start is QUOR_RECORD_ADDRESS_WRITE or _READ by its R/W bit, every further byte
 * QUOR_RECORD_DATA (general call, address 0, is an address like any other). Address values
 * with Adresse 1: the 7-bit address; with 2: the whole byte with R/W. Addresses are numbers:
 * hex (digits as the bits need), decimal or binary, and hex in the ASCII format too.
 * 10-bit addresses: a first byte 11110xx0 (write) and the byte after its acknowledge are
 * one ADDRESS_WRITE record holding the 10-bit address xx followed by the second byte (with
 * Adresse 2: 11 bits, the address and R/W 0), from the first byte's first rise to the
 * second byte's eighth bit; both acknowledges follow it. A first byte 11110xx1 (read) after
 * a repeated start, when this transaction's last 10-bit write had the same xx, is an
 * ADDRESS_READ of that 10-bit address (with Adresse 2: the address and R/W 1); otherwise
 * it is a 7-bit address (0x78 ... 0x7B). A START or STOP cuts short: a byte of 1 ... 7 bits
 * (QUOR_RECORD_INCOMPLETE_WORD with those bits, to the last high sample of the last one); a
 * 10-bit address before its second byte is whole (its first byte as an 8-bit
 * INCOMPLETE_WORD, its acknowledge, then the second byte's bits if any); then the
 * condition. At the capture's end a byte of 1 ... 7 bits, or one whose last clock pulse is
 * still high, gives no record; a 10-bit address's whole first byte gives its
 * INCOMPLETE_WORD and acknowledge. Every record carries the SDA channel. */

/* 1-Wire (interpreter 3): the link layer of one idle-high line (Daten), both directions
 * alike; a ROM search's triplets are read as the bits of their three slots. Figures, standard
 * / overdrive, in microseconds: the standard's minimum times less a fifth, its maximum ones
 * as published. A duration d becomes x = d x sampleRate / 1,000,000 samples: the least
 * lengths and distances (reset, presence length, answer window) are ceil(x), the latest
 * presence start floor(x), the sampling point ceil(x) - 1 (the last sample sooner than d). A
 * low pulse's length counts its low samples; a distance after a reset runs from its first
 * high sample to the next first low sample.
 * - Reset: a low pulse of at least 384 / 38.4 us (tRSTL 480 / 48), however long: a line held
 *   low for any time is one reset. It gives QUOR_RECORD_RESET_PRESENCE "RP" when a presence
 *   pulse starts at most 75 / 10 us (tMSP max) after the reset's release and lasts at least
 *   48 / 6.4 us (tPDL 60 / 8), else QUOR_RECORD_RESET_NO_PRESENCE "R" (no, too short or too
 *   late answer). Every low pulse shorter than a reset that starts less than 384 / 38.4 us
 *   (tRSTH 480 / 48) after the release belongs to the reset's answer, never to a slot. "RP"
 *   runs from the reset's first low sample to the presence's last, "R" to the reset's last
 *   low sample (the capture's last when it stays low).
 * - Time slot: every other falling edge. Its bit is the level at the last sample sooner than
 *   15 / 2 us (tMSR max) after the edge's sample (1 MHz: 14 samples after; 10 MHz
 *   overdrive: 19); falling edges up to that point (ringing) belong to the slot. A slot ends
 *   at the later of its sampling point and its low pulse's last sample; one whose sampling
 *   point lies beyond the capture gives no bit.
 * - Eight bits, least significant first: QUOR_RECORD_DATA from the first slot's falling edge
 *   to the eighth slot's end. Bits left when a reset begins or the capture ends:
 *   QUOR_RECORD_INCOMPLETE_WORD with the bits received. Every record carries the Daten
 *   channel; "RP" and "R" read so in every display format.
 * A low pulse under way at sample 0 counts only when it is a reset (it starts at 0). Sample
 * rates below two samples of the speed's shortest pulse (tW1L 5 / 1 us), 400,000 / 2,000,000
 * per second, and sample rate 0: QUOR_ERR_INCONSISTENT_CONFIGURATION for that slot. */

/* CAN (interpreter 4): RX required, recessive high; classic base (11-bit) and extended
 * (29-bit) data and remote frames, CAN FD frames (ISO) and overload frames.
 * Bit clock. Bit time T = sampleRate / bitrate, kept exact. An edge happened between the
 * last sample at the old level and the first at the new, e; its instant is taken halfway,
 * e - 1/2. A clock synchronised to it starts bit k at e - 1/2 + k T: the bit's first sample
 * is the first at or after that, its sample point the last sample no later than 3/4 T later
 * (within half a sample of 75 % of the bit from the edge's instant, at any rate from two
 * samples a bit). In whole numbers: first e + ceil((4k x sampleRate
 * - 2 bitrate + p) / (4 bitrate)), sample point e + floor(((4k + 3) x sampleRate - 2 bitrate
 * + p) / (4 bitrate)), where p (0 unless the jump width cut a resynchronisation short) is the
 * clock's phase in 1/(4 bitrate) of a sample. A start of frame hard-synchronises the clock
 * to its falling edge. Inside a frame a falling edge after a sample point read recessive
 * resynchronises it, once between two sample points: the start of the bit the edge falls in
 * (the first whose sample point is at or after the edge) moves towards the edge's instant by
 * at most a quarter bit, the jump width (a common controller setting).
 * Bus integration: a start of frame counts only once the line has been recessive for 10.75
 * bit times, the sample points of eleven bits (ceil(43 x sampleRate / (4 bitrate)) samples
 * from the capture's first sample or from the rising edge that began the recessive stretch).
 * A falling edge whose sample point reads recessive is a glitch, not a start of frame. After
 * a frame or an overload frame that ended well the next falling edge is a start of frame (no
 * intermission needed), unless it lies at or before the sample point of the second bit after
 * the frame's last one and the line stays dominant for six bits by a clock synchronised to
 * it: an overload flag. After a fault or a frame not decoded the next start of frame is the
 * first falling edge after at least ten bit times recessive (ceil(10 x sampleRate / bitrate)
 * samples, counted from the rising edge before it; the bus at rest after an error frame's
 * delimiter and intermission).
 * Classic frames. Stuff bits (the other level after five equal bits, from the start of frame
 * to the CRC sequence's last bit, also right after it) are removed; one with the run's level
 * is a stuff error and ends the frame. The CRC-15 (x^15 + x^14 + x^10 + x^8 + x^7 + x^4 +
 * x^3 + 1, register starting at 0) covers start of frame to the data's end, without stuff
 * bits. A length code above 8 carries 8 bytes; a remote frame none, whatever its length code.
 * CAN FD frames (FDF, r0 of a base frame or r1 of an extended one, recessive): RRS in the RTR
 * place (no remote frames), FDF, res (dominant; recessive is a form error), BRS and ESI; the
 * length codes 9 ... 15 carry 12, 16, 20, 24, 32, 48, 64 bytes. With BRS recessive the clock
 * runs at Datenbitrate from BRS's sample point (ESI starts a quarter data bit later) to the
 * CRC delimiter's sample point (the ACK slot starts a quarter nominal bit later), with the
 * same rules; the instant carries over to the new clock rounded down to its 1/(4 bitrate) of
 * a sample. A BRS frame while Datenbitrate is 0 gives its identifier and "FD BRS" and is not
 * read further. Stuff bits as in classic frames up to the data's end; then the stuff count
 * (the stuff bits so far modulo 8, Gray-coded, and a bit for even parity of the four) and the
 * CRC sequence carry fixed stuff bits instead, each the other level than the bit before: one
 * before the stuff count and one after every fourth bit (a fixed stuff bit of the wrong level
 * is a form error). CRC-17 (x^17 + x^16 + x^14 + x^13 + x^11 + x^6 + x^4 + x^3 + x + 1) for
 * up to 16 data bytes, CRC-21 (x^21 + x^20 + x^13 + x^11 + x^7 + x^4 + x^3 + 1) beyond, the
 * register starting with its top bit set, over start of frame to the data's end with their
 * stuff bits, then the stuff count. The ACK slot of an FD frame is two bits.
 * Records of a frame, in order, channel = RX; start = first sample of the field's first bit,
 * last = the sample before its last bit's next bit would begin by the bit clock, within the
 * capture (stuff bits inside a field are part of it):
 * QUOR_RECORD_CAN_IDENTIFIER (11 bits, "222") or QUOR_RECORD_CAN_EXTENDED_IDENTIFIER (29
 * bits, the full identifier base << 18 | extension, "11223344"), starting at the start of
 * frame and ending with the identifier's last bit; written once the FDF bit has been read;
 * QUOR_RECORD_CAN_REMOTE_REQUEST "RTR", the RTR bit, for a classic remote frame;
 * QUOR_RECORD_CAN_FD_FRAME for an FD frame, from FDF to ESI: "FD", "FD BRS", "FD ESI" or
 * "FD BRS ESI" (BRS and ESI recessive);
 * QUOR_RECORD_CAN_DLC, the four length bits (value 0 ... F);
 * QUOR_RECORD_DATA, one a data byte, most significant bit first;
 * QUOR_RECORD_CAN_CRC (the CRC sequence as received, 15, 17 or 21 bits: "4A3F") when it
 * equals the computed CRC (and in FD frames the stuff count holds), else
 * QUOR_RECORD_CRC_ERROR with the received value; decoding goes on; the sequence is recorded
 * also when only its trailing stuff bit is cut off by the capture's end;
 * QUOR_RECORD_CAN_ACK "ACK" (a dominant bit in the ACK slot) or QUOR_RECORD_CAN_NO_ACK
 * "NOACK", the slot; the frame is read to its last end-of-frame bit either way.
 * Faults end the frame, each one bit long at the offending bit: QUOR_RECORD_STUFF_ERROR
 * "STUFF" (the bit where a stuff bit was due), QUOR_RECORD_FORM_ERROR "FORM" (CRC delimiter,
 * ACK delimiter, one of the first six end-of-frame bits, an FD frame's res or fixed stuff bit
 * or an overload delimiter's first seven bits of the wrong level). A fault before the FDF
 * bit gives only the fault's record. An error flag on the bus shows as the stuff (or form)
 * error its six dominant bits make.
 * Overload frames: a dominant seventh end-of-frame bit leaves the frame valid and starts one,
 * as does a falling edge early in the intermission (above) and a dominant eighth bit of an
 * overload delimiter. QUOR_RECORD_CAN_OVERLOAD "OVERLOAD" spans the flag, its first bit and
 * the dominant bits after it (other nodes' flags); eight recessive bits of delimiter follow.
 * A field cut by the capture's end gives no record. Wide values are shown whole: hex with as
 * many digits as the bits need, decimal, binary with one digit a bit (ASCII: hex). Sample
 * rate 0 or below 2 x bitrate, or below 2 x Datenbitrate (two samples a bit):
 * QUOR_ERR_INCONSISTENT_CONFIGURATION for that slot. */

/* SPI (interpreter 5): data are taken at the level of the sampling-edge sample (rising edge
 * in modes 0 and 3, falling in 1 and 2; mode = 2 x CPOL + CPHA), 8-bit words. With a select
 * line only edges while it is low count; a select toggle at an edge's sample applies first;
 * release after 1 ... 7 bits gives QUOR_RECORD_INCOMPLETE_WORD with those bits. Without it
 * words are framed by bit count from the first sampling edge. MOSI and MISO give records of
 * their own (MOSI first); neither of them set is QUOR_ERR_INCONSISTENT_CONFIGURATION for
 * that slot. A word starts at the select assertion (first word of a selection)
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

/* Record types (DecodedRecord.type). A faulty unit still carries its decoded value. A
 * condition or acknowledge record carries a short fixed text (given in quotes) in every
 * display format. */
enum {
    QUOR_RECORD_DATA = 1,
    /* I2C (interpreter 2) */
    QUOR_RECORD_START = 2,          /* "S" */
    QUOR_RECORD_REPEATED_START = 3, /* "Sr" */
    QUOR_RECORD_STOP = 4,           /* "P" */
    QUOR_RECORD_ADDRESS_WRITE = 5,  /* the address byte after a start, R/W bit 0 */
    QUOR_RECORD_ADDRESS_READ = 6,   /* the address byte after a start, R/W bit 1 */
    QUOR_RECORD_ACK = 7,            /* "A" */
    QUOR_RECORD_NACK = 8,           /* "N" */
    /* 1-Wire (interpreter 3) */
    QUOR_RECORD_RESET_PRESENCE = 9,     /* "RP": a reset answered by a presence pulse */
    QUOR_RECORD_RESET_NO_PRESENCE = 10, /* "R": a reset no device answered */
    /* CAN (interpreter 4) */
    QUOR_RECORD_CAN_IDENTIFIER = 11,          /* 11-bit identifier */
    QUOR_RECORD_CAN_EXTENDED_IDENTIFIER = 12, /* 29-bit identifier */
    QUOR_RECORD_CAN_REMOTE_REQUEST = 13,      /* "RTR" */
    QUOR_RECORD_CAN_DLC = 14,                 /* the data length code */
    QUOR_RECORD_CAN_CRC = 15,                 /* the CRC sequence as received, when it holds */
    /* faults */
    QUOR_RECORD_PARITY_ERROR = 16,    /* UART frame whose parity bit is wrong */
    QUOR_RECORD_FRAMING_ERROR = 17,   /* UART frame with a low stop bit (wins over parity) */
    QUOR_RECORD_INCOMPLETE_WORD = 18, /* a unit cut short, with the bits received */
    QUOR_RECORD_CRC_ERROR = 19,       /* CAN CRC sequence that differs from the computed one */
    QUOR_RECORD_STUFF_ERROR = 20,     /* CAN: six equal bits in a stuffed field */
    QUOR_RECORD_FORM_ERROR = 21,      /* CAN: a fixed-form bit dominant */
    /* CAN, continued */
    QUOR_RECORD_CAN_ACK = 22,      /* "ACK" */
    QUOR_RECORD_CAN_NO_ACK = 23,   /* "NOACK" */
    QUOR_RECORD_CAN_FD_FRAME = 24, /* CAN FD: "FD", "FD BRS", "FD ESI", "FD BRS ESI" */
    QUOR_RECORD_CAN_OVERLOAD = 25  /* "OVERLOAD": an overload flag */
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

/* Names for people: each interpreter's catalogue name by its number, and each record type's
 * name, the suffix of its QUOR_RECORD_ constant ("ADDRESS_WRITE"). Both answer a null
 * pointer for a number they do not name. */
enum {
    QUOR_INTERPRETER_PARALLEL = 1,
    QUOR_INTERPRETER_I2C = 2,
    QUOR_INTERPRETER_ONE_WIRE = 3,
    QUOR_INTERPRETER_CAN = 4,
    QUOR_INTERPRETER_SPI = 5,
    QUOR_INTERPRETER_UART = 6
};
#define QUOR_INTERPRETER_NAME_LIMIT 7  /* one past the highest named interpreter */
#define QUOR_RECORD_TYPE_NAME_LIMIT 26 /* one past the highest named record type */

static inline const char* quor_interpreter_name(uint32_t interpreter) {
    static const char* const names[QUOR_INTERPRETER_NAME_LIMIT] = {
        0, "Parallel", "I2C", "1-Wire", "CAN", "SPI", "UART"};
    return interpreter < QUOR_INTERPRETER_NAME_LIMIT ? names[interpreter] : 0;
}

static inline const char* quor_record_type_name(uint32_t type) {
    static const char* const names[QUOR_RECORD_TYPE_NAME_LIMIT] = {
        0,
        "DATA",
        "START",
        "REPEATED_START",
        "STOP",
        "ADDRESS_WRITE",
        "ADDRESS_READ",
        "ACK",
        "NACK",
        "RESET_PRESENCE",
        "RESET_NO_PRESENCE",
        "CAN_IDENTIFIER",
        "CAN_EXTENDED_IDENTIFIER",
        "CAN_REMOTE_REQUEST",
        "CAN_DLC",
        "CAN_CRC",
        "PARITY_ERROR",
        "FRAMING_ERROR",
        "INCOMPLETE_WORD",
        "CRC_ERROR",
        "STUFF_ERROR",
        "FORM_ERROR",
        "CAN_ACK",
        "CAN_NO_ACK",
        "CAN_FD_FRAME",
        "CAN_OVERLOAD",
    };
    return type < QUOR_RECORD_TYPE_NAME_LIMIT ? names[type] : 0;
}

/* major x 10000 + minor x 100 + patch of the project version: QUOR_VERSION of the headers
 * the library was built with (DecoderLibraryVersion.h). */
QUOR_API uint32_t QUOR_EXP_GetDLLVersion(void);

/* index 0: answers the number of interpreters. index 1 ... count: writes that interpreter's
 * name into nameBuffer and answers QUOR_OK, or an error code. */
QUOR_API int32_t QUOR_EXP_GetInterpreterNames(uint32_t index, char* nameBuffer,
                                              uint32_t bufferSize);

/* parameter 0: answers the interpreter's parameter count (0 for an unknown interpreter).
 * parameter 1 ... count: answers the parameter's kind (QUOR_PARAMETER_*), writes its name
 * and, for selection kinds, the text of its choices ("1=Hex 2=Dez ..."); 0 when unknown. */
QUOR_API int32_t QUOR_EXP_GetConfigurationInfo(uint32_t interpreter, uint32_t parameter,
                                               char* nameBuffer, uint32_t nameSize,
                                               char* textBuffer, uint32_t textSize);

/* Decoding slot `slot` (1 ... QUOR_SLOT_COUNT) runs `interpreter` (1 ... count; 0 empties
 * the slot); its records carry `color` (0 ... 255). */
QUOR_API int32_t QUOR_EXP_setInterpreter(uint32_t interpreter, uint32_t slot, uint32_t color);

/* Sets one parameter of an interpreter, shared by every slot that runs it. Channels count
 * from 1 (0 = none, at most 255); selections from 1 up to the number of listed choices. A
 * channel beyond the capture's channelCount is reported when interpreting. */
QUOR_API int32_t QUOR_EXP_setConfiguration(uint32_t interpreter, uint32_t parameter,
                                           uint32_t channel, uint32_t selection);

/* Runs every filled slot over the whole capture and replaces the stored records, merged by
 * start (ties: slot number, then production order). A slot whose set-up does not fit the
 * capture decodes nothing and the call answers the error, while other slots still decode.
 * An invalid description or a missing buffer changes nothing. `reserved` is not read. */
QUOR_API int32_t quor_exp_interprete_data(SampleBufferInfo info, CaptureSettings settings,
                                          const uint8_t* buffer, int32_t reserved);

/* mode 0: answers the number of stored records. mode 1: copies min(count, stored) records
 * into `records` (never more than count x 45 bytes) and answers how many it copied. Both
 * modes answer a count: a request it cannot serve (an unknown mode, a null buffer with a
 * non-zero count) answers 0 and writes nothing. The reserved arguments are not read. */
QUOR_API int32_t quor_exp_get_data(uint32_t mode, uint32_t count, DecodedRecord* records,
                                   int32_t reserved1, int32_t reserved2);

/* Sets channel `channel` of sample `sample` to `value` (non-zero = 1). */
QUOR_API int32_t SetBit(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint32_t sample,
                        uint8_t value);

/* Answers 1 when the bit is set, 0 when it is clear or the request is invalid. */
QUOR_API int32_t IsSet(SampleBufferInfo info, const uint8_t* buffer, uint32_t channel,
                       uint32_t sample);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUOR_DECODER_LIBRARY_H */
