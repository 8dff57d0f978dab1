// The record table's rows: a record's fields as the table prints them.
#include "report/RecordRow.h"

#include "report/Potentiate.h"

#include <cstring>

uint32_t AssembleLittleEndian(const uint8_t (&bytes)[4]) {
    // The weights come from potentiate, the program's exported arithmetic.
    return bytes[0] + bytes[1] * static_cast<uint32_t>(potentiate(2, 8)) +
           bytes[2] * static_cast<uint32_t>(potentiate(2, 16)) +
           bytes[3] * static_cast<uint32_t>(potentiate(2, 24));
}

size_t ValueLength(const DecodedRecord& record) {
    const void* zero = std::memchr(record.value, '\0', sizeof record.value);
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - record.value)
                           : sizeof record.value;
}

void WriteRecordRow(std::ostream& out, const DecodedRecord& record, uint32_t number) {
    out << "Nr. " << static_cast<int32_t>(number) << " : \t" << static_cast<unsigned>(record.text)
        << "\t" << static_cast<unsigned>(record.type) << "\t" << static_cast<unsigned>(record.color)
        << "\t" << static_cast<unsigned>(record.channel) << "\t";
    out.write(record.value, static_cast<std::streamsize>(ValueLength(record)));
    out << "\t" << AssembleLittleEndian(record.start) << "\t"
        << AssembleLittleEndian(record.nLength) << "\t"
        << "\n";
}
