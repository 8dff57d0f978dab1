// A progress line on standard error while logic-decode works on a big capture: what it is
// doing, how far (where it can count), and for how long. It appears once the run has worked
// for a second and only when asked for (standard error a terminal); it is erased before
// anything else goes to standard error, and at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

struct ProgressLine {
    bool enabled = false;
    std::ostream* err = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    uint64_t runStartMs = 0;  // when the run began, on the steady clock
    std::string step;         // what it does now, "" between steps
    uint64_t stepStartMs = 0; // when the step began, on the steady clock
    std::atomic<uint64_t> done{0};
    uint64_t total = 0;     // units of the step, 0 when it cannot count them
    size_t shownLength = 0; // characters of the line on the terminal, 0 when none
    std::thread ticker;
};

// Starts the line's ticker when `enabled`; otherwise every call below does nothing.
void StartProgress(ProgressLine& progress, std::ostream& err, bool enabled);

// Begins a step ("decoding", "writing records"), with `total` units to count or 0.
void BeginStep(ProgressLine& progress, const std::string& step, uint64_t total);

// Ends the step and erases the line, so that a message can follow.
void EndStep(ProgressLine& progress);

// Ends the ticker and erases the line.
void StopProgress(ProgressLine& progress);
