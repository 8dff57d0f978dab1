// The console queries of Terminal.h for Windows and for POSIX systems.
#include "Terminal.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>
#include <stdio.h>

bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

unsigned UseUtf8Console() {
    const unsigned previous = GetConsoleOutputCP();
    if (previous != 0) {
        SetConsoleOutputCP(CP_UTF8);
    }
    return previous;
}

void RestoreConsole(unsigned codePage) {
    if (codePage != 0) {
        SetConsoleOutputCP(codePage);
    }
}

#else

#include <unistd.h>

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

unsigned UseUtf8Console() {
    return 0;
}

void RestoreConsole(unsigned) {}

#endif
