#include "report/RecordTable.h"

#include "platform/Platform.h"
#include "report/Potentiate.h"

#include <cstdio>
#include <cstring>
#include <iostream>

uint32_t AssembleLittleEndian(const uint8_t (&bytes)[4]) {
    // The weights come from potentiate, the program's exported arithmetic.
    return bytes[0] + bytes[1] * static_cast<uint32_t>(potentiate(2, 8)) +
           bytes[2] * static_cast<uint32_t>(potentiate(2, 16)) +
           bytes[3] * static_cast<uint32_t>(potentiate(2, 24));
}

void FormatChannelTrace(const DecodedRecord& record, char (&line)[kTraceLineSize]) {
    std::snprintf(line, sizeof line, "%u\n", static_cast<unsigned>(record.channel));
}

void FormatValuesTrace(uint32_t start, uint32_t nLength, char (&line)[kTraceLineSize]) {
    // Signed on purpose: the trace shows the raw 32-bit words as the debugger user knows them.
    std::snprintf(line, sizeof line, "%d | %d\n", static_cast<int>(static_cast<int32_t>(start)),
                  static_cast<int>(static_cast<int32_t>(nLength)));
}

size_t ValueLength(const DecodedRecord& record) {
    const void* zero = std::memchr(record.value, '\0', sizeof record.value);
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - record.value)
                           : sizeof record.value;
}

namespace {

void TraceRecord(const DecodedRecord& record) {
    char channelLine[kTraceLineSize];
    FormatChannelTrace(record, channelLine);
    SendDebugMessage(channelLine);

    char valuesLine[kTraceLineSize];
    FormatValuesTrace(AssembleLittleEndian(record.start), AssembleLittleEndian(record.nLength),
                      valuesLine);
    SendDebugMessage(valuesLine);
}

} // namespace

void WriteRecordRow(std::ostream& out, const DecodedRecord& record, uint32_t number) {
    out << "Nr. " << static_cast<int32_t>(number) << " : \t" << static_cast<unsigned>(record.text)
        << "\t" << static_cast<unsigned>(record.type) << "\t" << static_cast<unsigned>(record.color)
        << "\t" << static_cast<unsigned>(record.channel) << "\t";
    out.write(record.value, static_cast<std::streamsize>(ValueLength(record)));
    out << "\t" << AssembleLittleEndian(record.start) << "\t"
        << AssembleLittleEndian(record.nLength) << "\t"
        << "\n";
}

void PrintDecodedRecords(const DecodedRecord* records, uint32_t count) {
    std::cout << "\n\n" << kRecordTableHeader;
    if (records == nullptr) {
        return;
    }
    for (uint32_t number = 0; number < count; ++number) {
        TraceRecord(records[number]);
        WriteRecordRow(std::cout, records[number], number);
    }
}
