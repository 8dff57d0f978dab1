// What logic-decode asks of the console, per platform: whether a standard stream is a
// terminal, and a console that shows the UTF-8 the output is written in.
#pragma once

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// On a Windows console, switches its output to UTF-8 ("µs"); elsewhere nothing to do.
void UseUtf8Console();
