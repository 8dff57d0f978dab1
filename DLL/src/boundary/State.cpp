// The library's one state, made on first use: empty slots, every parameter at its default,
// no records, the extraction's forms as the processor and the environment allow.
#include "State.h"

#include <algorithm>

static LibraryState MakeInitialState() {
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

LibraryState& TheLibraryState() {
    static LibraryState state = MakeInitialState();
    return state;
}

ExtractionForms SetExtractionForms(ExtractionForms forms) {
    const ExtractionForms inEffect = std::min(forms, BestExtractionForms());
    TheLibraryState().extractionForms = inEffect;
    return inEffect;
}
