// The progress line's ticker: a thread that wakes four times a second and, once the run has
// worked for a second, rewrites the line in place with a carriage return.
#include "Progress.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr uint64_t kQuietMs = 1000;
constexpr auto kTick = std::chrono::milliseconds(250);

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Overwrites the shown line with spaces and returns to its start. The mutex is held.
void Erase(ProgressLine& progress) {
    if (progress.shownLength > 0) {
        *progress.err << '\r' << std::string(progress.shownLength, ' ') << '\r' << std::flush;
        progress.shownLength = 0;
    }
}

void Tick(ProgressLine& progress) {
    std::unique_lock<std::mutex> lock(progress.mutex);
    while (!progress.stopping) {
        progress.wake.wait_for(lock, kTick);
        if (progress.stopping || progress.step.empty()) {
            continue;
        }
        const uint64_t now = NowMs();
        if (now - progress.runStartMs < kQuietMs) {
            continue;
        }
        const uint64_t elapsed = now - progress.stepStartMs;
        char line[160];
        const uint64_t done = progress.done.load(std::memory_order_relaxed);
        if (progress.total > 0) {
            std::snprintf(line, sizeof line, "logic-decode: %s %3llu%% (%.1f s)",
                          progress.step.c_str(),
                          static_cast<unsigned long long>(done * 100 / progress.total),
                          static_cast<double>(elapsed) / 1000);
        } else {
            std::snprintf(line, sizeof line, "logic-decode: %s (%.1f s)", progress.step.c_str(),
                          static_cast<double>(elapsed) / 1000);
        }
        const std::string text = line;
        *progress.err << '\r' << text;
        if (text.size() < progress.shownLength) {
            *progress.err << std::string(progress.shownLength - text.size(), ' ') << '\r' << text;
        }
        *progress.err << std::flush;
        progress.shownLength = text.size();
    }
    Erase(progress);
}

} // namespace

void StartProgress(ProgressLine& progress, std::ostream& err, bool enabled) {
    progress.enabled = enabled;
    progress.err = &err;
    progress.runStartMs = NowMs();
    if (enabled) {
        progress.ticker = std::thread(Tick, std::ref(progress));
    }
}

void BeginStep(ProgressLine& progress, const std::string& step, uint64_t total) {
    if (!progress.enabled) {
        return;
    }
    std::lock_guard<std::mutex> lock(progress.mutex);
    progress.step = step;
    progress.stepStartMs = NowMs();
    progress.total = total;
    progress.done.store(0, std::memory_order_relaxed);
}

void EndStep(ProgressLine& progress) {
    if (!progress.enabled) {
        return;
    }
    std::lock_guard<std::mutex> lock(progress.mutex);
    progress.step.clear();
    Erase(progress);
}

void StopProgress(ProgressLine& progress) {
    if (!progress.enabled) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(progress.mutex);
        progress.stopping = true;
    }
    progress.wake.notify_all();
    progress.ticker.join();
    progress.enabled = false;
}
