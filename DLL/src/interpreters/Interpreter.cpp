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

// Whether `value` is what records of `kind` hold: its fixed text or one of its texts, or else
// a number in display format `format`.
static bool FitsKind(const RecordKind& kind, const char (&value)[DECODED_RECORD_VALUE_SIZE],
                     uint32_t format) {
    if (kind.text != nullptr) {
        return std::strncmp(value, kind.text, DECODED_RECORD_VALUE_SIZE) == 0;
    }
    if (kind.texts == nullptr) {
        return IsValueText(value, format);
    }
    for (uint32_t t = 0; t < kind.textCount; ++t) {
        if (std::strncmp(value, kind.texts[t], DECODED_RECORD_VALUE_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

bool IsDeclaredRecord(const InterpreterDescriptor& interpreter, const ParameterValue* parameters,
                      const DecodedRecord& record) {
    const uint32_t format = DisplayFormatOf(interpreter, parameters);
    const RecordKind* kind = FindRecordKind(interpreter, record.type);
    if (kind == nullptr || record.text != format) {
        return false;
    }
    if (!FitsKind(*kind, record.value, format)) {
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
