// The record table of the run: each record as a row on standard output and traced on the
// debug-message channel.
#include "report/RecordTable.h"

#include "platform/Platform.h"

#include <cstdio>
#include <iostream>

void FormatChannelTrace(const DecodedRecord& record, char (&line)[kTraceLineSize]) {
    std::snprintf(line, sizeof line, "%u\n", static_cast<unsigned>(record.channel));
}

void FormatValuesTrace(uint32_t start, uint32_t nLength, char (&line)[kTraceLineSize]) {
    // Signed on purpose: the trace shows the raw 32-bit words as the debugger user knows them.
    std::snprintf(line, sizeof line, "%d | %d\n", static_cast<int>(static_cast<int32_t>(start)),
                  static_cast<int>(static_cast<int32_t>(nLength)));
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
