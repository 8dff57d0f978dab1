// What Windows provides and other systems lack, behind one small interface: a millisecond
// tick counter, the debug-message channel and the wait for one key press.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic counter, 32 bits wide; it wraps after about 49.7 days.
uint32_t ReadTickCount();

// Milliseconds from startTick to endTick, right across one wrap of the counter.
uint32_t ElapsedTicks(uint32_t startTick, uint32_t endTick);

// Hands one text to the platform's debug-message channel (an attached debugger or the
// system log at debug level). Never writes to standard output or standard error.
void SendDebugMessage(const char* text);

// Waits for one key press without echo and discards the key. Returns at once when standard
// input is not an interactive console (a pipe, a file, /dev/null).
void WaitForKeyPress();
