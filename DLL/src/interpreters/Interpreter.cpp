// The check of a record against its interpreter's declaration: what the library's contract
// checks and the fuzz targets hold every decoder's records to.
#include "Interpreter.h"

#include "RecordFormat.h"

#include <cstring>

// The declared kind of `type`, or nullptr.
static const RecordKind* FindRecordKind(const InterpreterDescriptor& interpreter, uint8_t type) {
    for (uint32_t k = 0; k < interpreter.recordKindCount; ++k) {
        if (interpreter.recordKinds[k].type == type) {
            return &interpreter.recordKinds[k];
        }
    }
    return nullptr;
}

bool IsDeclaredRecord(const InterpreterDescriptor& interpreter, const ParameterValue* parameters,
                      const DecodedRecord& record) {
    const uint32_t format = DisplayFormatOf(interpreter, parameters);
    const RecordKind* kind = FindRecordKind(interpreter, record.type);
    if (kind == nullptr || record.text != format) {
        return false;
    }
    const bool valueFits = kind->text != nullptr ? std::strncmp(record.value, kind->text,
                                                                DECODED_RECORD_VALUE_SIZE) == 0
                                                 : IsValueText(record.value, format);
    if (!valueFits) {
        return false;
    }
    for (uint32_t p = 0; p < interpreter.parameterCount; ++p) {
        const uint32_t channel = parameters[p].channel;
        if ((interpreter.parameters[p].lineRole & kRecordLine) != 0 && channel != 0 &&
            record.channel == channel) {
            return true;
        }
    }
    return false;
}
