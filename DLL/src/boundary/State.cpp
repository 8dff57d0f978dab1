// Library states: a new one as the library starts, and the exports' one, made on first use.
#include "State.h"

#include <algorithm>
#include <new>

LibraryState MakeLibraryState() {
    LibraryState state{};
    for (uint32_t number = 1; number <= kInterpreterCount; ++number) {
        const InterpreterDescriptor* interpreter = FindInterpreter(number);
        for (uint32_t p = 0; p < interpreter->parameterCount; ++p) {
            state.parameters[number - 1][p] =
                ParameterValue{0, interpreter->parameters[p].defaultSelection};
        }
    }
    state.extractionForms = InitialExtractionForms();
    return state;
}

static void DeleteLibraryState(LibraryState* state) {
    delete state;
}

LibraryStatePointer NewLibraryState() {
    return LibraryStatePointer(new (std::nothrow) LibraryState(MakeLibraryState()),
                               DeleteLibraryState);
}

LibraryState& TheLibraryState() {
    static LibraryState state = MakeLibraryState();
    return state;
}

ExtractionForms SetExtractionForms(LibraryState& state, ExtractionForms forms) {
    const ExtractionForms inEffect = std::min(forms, BestExtractionForms());
    state.extractionForms = inEffect;
    return inEffect;
}
