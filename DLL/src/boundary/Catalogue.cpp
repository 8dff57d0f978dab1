// The catalogue's two functions: interpreter names, and each parameter's kind, name and
// choices, all read from the interpreters' own tables (Catalogue.h).
#include "Catalogue.h"

#include "Text.h"

const InterpreterDescriptor* FindInterpreter(uint32_t number) {
    return number >= 1 && number <= kInterpreterCount ? &kCatalogue[number - 1]() : nullptr;
}

const ParameterDescriptor* FindParameter(uint32_t number, uint32_t parameter) {
    const InterpreterDescriptor* interpreter = FindInterpreter(number);
    if (interpreter == nullptr || parameter < 1 || parameter > interpreter->parameterCount) {
        return nullptr;
    }
    return &interpreter->parameters[parameter - 1];
}

int32_t QUOR_EXP_GetInterpreterNames(uint32_t index, char* nameBuffer, uint32_t bufferSize) {
    if (index == 0) {
        return static_cast<int32_t>(kInterpreterCount);
    }
    const InterpreterDescriptor* interpreter = FindInterpreter(index);
    if (interpreter == nullptr) {
        return QUOR_ERR_OUT_OF_RANGE;
    }
    if (nameBuffer == nullptr || bufferSize == 0) {
        return QUOR_ERR_MISSING_BUFFER;
    }
    CopyText(interpreter->name, nameBuffer, bufferSize);
    return QUOR_OK;
}

int32_t QUOR_EXP_GetConfigurationInfo(uint32_t interpreter, uint32_t parameter, char* nameBuffer,
                                      uint32_t nameSize, char* textBuffer, uint32_t textSize) {
    if (parameter == 0) {
        const InterpreterDescriptor* found = FindInterpreter(interpreter);
        return found != nullptr ? static_cast<int32_t>(found->parameterCount) : 0;
    }
    const ParameterDescriptor* found = FindParameter(interpreter, parameter);
    if (found == nullptr) {
        return 0;
    }
    CopyText(found->name, nameBuffer, nameSize);
    if (found->text != nullptr) {
        CopyText(found->text, textBuffer, textSize);
    }
    return found->kind;
}
