// Lists the decoder library's interpreters and each interpreter's parameters on standard
// output.
#pragma once

// First every interpreter by number and name, then per interpreter its parameters with
// kind, name and, for selection kinds, the library's text of choices.
void PrintInterpreterCatalogue();
