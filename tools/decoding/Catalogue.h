// The library's catalogue as logic-decode reads it (interpreters, their parameters, kinds
// and choices), and the lookups by number or by name that a user's -P option makes.
#pragma once

// ParseNumber, for numbers as users type them, is the capture reader's.
#include "CaptureReader.h"

#include <cstdint>
#include <string>
#include <vector>

struct ParameterInfo {
    uint32_t number;
    int32_t kind; // QUOR_PARAMETER_*
    std::string name;
    std::vector<std::string> choices; // choices[k - 1] is the text of choice k
    // A selection whose text lists no choices takes a number (a bit rate), which the text
    // describes.
    bool takesNumber = false;
    std::string text;
};

struct InterpreterInfo {
    uint32_t number;
    std::string name;
    std::vector<ParameterInfo> parameters;
};

// Every interpreter of the library's catalogue, in catalogue order.
std::vector<InterpreterInfo> ReadCatalogue();

// Names compared as users type them: letters in either case.
bool SameText(const std::string& a, const std::string& b);

// An interpreter by its number or its name; nullptr when there is none.
const InterpreterInfo* FindInterpreter(const std::vector<InterpreterInfo>& catalogue,
                                       const std::string& text);
const InterpreterInfo* FindInterpreterNumbered(const std::vector<InterpreterInfo>& catalogue,
                                               uint32_t number);

// A parameter by its number or its name; nullptr when there is none.
const ParameterInfo* FindParameter(const InterpreterInfo& interpreter, const std::string& text);

// A choice by its text first ("8" data bits is choice 7, "9600" baud choice 7), then by its
// number ("1" of the display formats is Hex); a number parameter takes the number itself, with
// units ("2M", "2000000").
bool FindChoice(const ParameterInfo& parameter, const std::string& text, uint32_t& selection);

// "1=Hex, 2=Dez, 3=Bin, 4=ASCII".
std::string ChoiceList(const ParameterInfo& parameter);
