// The platform layer: tick counter, debug-message channel and key wait on Windows, and their
// stand-ins elsewhere.
#include "platform/Platform.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <conio.h>

uint32_t ReadTickCount() {
    return static_cast<uint32_t>(GetTickCount());
}

void SendDebugMessage(const char* text) {
    OutputDebugStringA(text);
}

void WaitForKeyPress() {
    // GetConsoleMode succeeds only on a console input handle; a redirected stdin (pipe,
    // file, NUL) fails it, and _getch would then wait on a console nobody types into.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &mode) == 0) {
        return;
    }
    const int key = _getch();
    // Function and arrow keys arrive as a prefix and a second code; take both, so the one
    // key press is consumed whole.
    if (key == 0 || key == 0xE0) {
        _getch();
    }
}

#else

#include <chrono>

#include <syslog.h>
#include <termios.h>
#include <unistd.h>

uint32_t ReadTickCount() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch);
    // Truncated to 32 bits like the Windows counter; ElapsedTicks copes with the wrap.
    return static_cast<uint32_t>(milliseconds.count());
}

void SendDebugMessage(const char* text) {
    syslog(LOG_DEBUG, "%s", text);
}

void WaitForKeyPress() {
    if (isatty(STDIN_FILENO) == 0) {
        return;
    }
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        return;
    }
    char key = 0;
    const ssize_t ignored = read(STDIN_FILENO, &key, 1);
    static_cast<void>(ignored);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

#endif

uint32_t ElapsedTicks(uint32_t startTick, uint32_t endTick) {
    // Unsigned arithmetic is modulo 2^32, so a wrap between the two readings cancels out.
    return endTick - startTick;
}
