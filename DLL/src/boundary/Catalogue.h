// The catalogue of interpreters, numbered from 1 in the order users see them.
#pragma once

#include "Interpreter.h"

#include <cstdint>

// Each interpreter's file answers its descriptor (interpreters/<Name>.cpp).
const InterpreterDescriptor& ParallelInterpreter();
const InterpreterDescriptor& I2cInterpreter();
const InterpreterDescriptor& OneWireInterpreter();
const InterpreterDescriptor& CanInterpreter();
const InterpreterDescriptor& SpiInterpreter();
const InterpreterDescriptor& UartInterpreter();

// The interpreters in catalogue order: an interpreter's number is its position here, from 1.
inline constexpr const InterpreterDescriptor& (*kCatalogue[])() = {
    &ParallelInterpreter, &I2cInterpreter, &OneWireInterpreter,
    &CanInterpreter,      &SpiInterpreter, &UartInterpreter,
};

inline constexpr uint32_t kInterpreterCount = CountOf(kCatalogue);

// The interpreter with this 1-based number, or nullptr.
const InterpreterDescriptor* FindInterpreter(uint32_t number);

// Parameter `parameter` (1-based) of interpreter `number`, or nullptr.
const ParameterDescriptor* FindParameter(uint32_t number, uint32_t parameter);
