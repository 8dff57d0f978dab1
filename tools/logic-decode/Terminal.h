// What logic-decode asks of the console, per platform: whether a standard stream is a
// terminal, and a console that shows the UTF-8 the output is written in.
#pragma once

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// On a Windows console, switches its output to UTF-8 ("µs") and answers the code page it
// had, for RestoreConsole; elsewhere there is nothing to switch (0).
unsigned UseUtf8Console();

// Gives the console back the code page UseUtf8Console answered.
void RestoreConsole(unsigned codePage);
