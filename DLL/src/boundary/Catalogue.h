// The catalogue of interpreters, numbered from 1 in the order users see them.
#pragma once

#include "Interpreter.h"

#include <cstdint>

// Each interpreter's file defines its descriptor (interpreters/<Name>.cpp).
extern const InterpreterDescriptor kParallelInterpreter;
extern const InterpreterDescriptor kI2cInterpreter;
extern const InterpreterDescriptor kOneWireInterpreter;
extern const InterpreterDescriptor kCanInterpreter;
extern const InterpreterDescriptor kSpiInterpreter;
extern const InterpreterDescriptor kUartInterpreter;

// The interpreters in catalogue order: an interpreter's number is its position here, from 1.
inline constexpr const InterpreterDescriptor* kCatalogue[] = {
    &kParallelInterpreter, &kI2cInterpreter, &kOneWireInterpreter,
    &kCanInterpreter,      &kSpiInterpreter, &kUartInterpreter,
};

inline constexpr uint32_t kInterpreterCount = CountOf(kCatalogue);

// The interpreter with this 1-based number, or nullptr.
const InterpreterDescriptor* FindInterpreter(uint32_t number);

// Parameter `parameter` (1-based) of interpreter `number`, or nullptr.
const ParameterDescriptor* FindParameter(uint32_t number, uint32_t parameter);
