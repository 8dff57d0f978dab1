// Files decoded on worker threads, each with its own library state, and handed back in order
// on the calling thread.
#include "FileBatch.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Reads, sets up and decodes one file; every failure is kept in the result.
void DecodeFile(const std::string& path, const std::vector<SlotRequest>& requests,
                const std::vector<InterpreterInfo>& catalogue, const CaptureReadOptions& options,
                FileDecoding& file) {
    file.path = path;
    CaptureReading reading = ReadCapture(path, options);
    file.warnings = std::move(reading.warnings);
    if (reading.failure.problem != CaptureProblem::kNone) {
        file.failure = ReadingFailure(reading, path);
        return;
    }
    file.capture = std::move(reading.capture);
    if (!PlanSetup(requests, catalogue, file.capture.channelNames, file.plan, file.failure)) {
        return;
    }
    if (!requests.empty()) {
        if (!DecodeSamples(file.plan, file.capture.info, file.capture.sampleRate,
                           CaptureSamples(file.capture), file.decoding, file.failure)) {
            return;
        }
        file.slots = ShapeSlots(file.plan, catalogue);
        file.frames = NumberFrames(file.decoding.records, file.slots);
    }
    file.capture.bytes.reset();
}

// What the workers and the calling thread share.
struct Batch {
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;      // the next file to start
    size_t delivered = 0; // files handed back so far
    bool stopped = false;
    std::vector<std::unique_ptr<FileDecoding>> done; // done[i] once file i is decoded
};

void Work(Batch& batch, const std::vector<std::string>& paths,
          const std::vector<SlotRequest>& requests, const std::vector<InterpreterInfo>& catalogue,
          const CaptureReadOptions& options, size_t window) {
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(batch.mutex);
            batch.changed.wait(lock, [&] {
                return batch.stopped || batch.next >= paths.size() ||
                       batch.next < batch.delivered + window;
            });
            if (batch.stopped || batch.next >= paths.size()) {
                return;
            }
            index = batch.next++;
        }
        auto file = std::make_unique<FileDecoding>();
        try {
            DecodeFile(paths[index], requests, catalogue, options, *file);
        } catch (const std::exception& error) {
            // Out of memory, or no thread for the reader: this file fails, the others go on.
            file->capture.bytes.reset();
            file->decoding.records = {};
            file->failure = Failure{kExitOutputFailed, paths[index] + ": " + error.what()};
        }
        {
            const std::lock_guard<std::mutex> lock(batch.mutex);
            batch.done[index] = std::move(file);
        }
        batch.changed.notify_all();
    }
}

void Stop(Batch& batch, std::vector<std::thread>& threads) {
    {
        const std::lock_guard<std::mutex> lock(batch.mutex);
        batch.stopped = true;
    }
    batch.changed.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace

Failure ReadingFailure(const CaptureReading& reading, const std::string& file) {
    const std::string& message = reading.failure.message;
    const char* format = reading.format == CaptureFormat::kVcd ? "a VCD" : "a CSV";
    switch (reading.failure.problem) {
    case CaptureProblem::kNone:
        return Failure{};
    case CaptureProblem::kUnreadable:
        return Failure{kExitUnreadableFile, message};
    case CaptureProblem::kCorrupt:
        return Failure{kExitCorruptSession, message};
    case CaptureProblem::kUnsupported:
        return Failure{kExitUnsupportedCapture, message};
    case CaptureProblem::kPartialSample:
        return Failure{kExitPartialSample, message};
    case CaptureProblem::kLayoutDoesNotFit:
        return Failure{kExitLayoutDoesNotFit, message};
    case CaptureProblem::kTooManySamples:
        return Failure{kExitTooManySamples, message};
    case CaptureProblem::kOutOfMemory:
        return Failure{kExitOutputFailed, message};
    case CaptureProblem::kNeedsRate:
        return Failure{kExitUsage, reading.format == CaptureFormat::kCsv
                                       ? file + ": a CSV of one row a sample needs --rate (it "
                                                "has no \"; Samplerate:\" comment)"
                                       : file + ": a raw dump needs --rate"};
    case CaptureProblem::kLayoutNotApplicable:
        return Failure{kExitUsage, reading.format == CaptureFormat::kSession
                                       ? "--rate, --unit-size and --channels are for raw dumps; "
                                         "a session file gives its own"
                                       : std::string("--unit-size and --channels are for raw "
                                                     "dumps; ") +
                                             format + " gives its own channels"};
    }
    return Failure{kExitCorruptSession, message};
}

void DecodeFiles(const std::vector<std::string>& paths, const std::vector<SlotRequest>& requests,
                 const std::vector<InterpreterInfo>& catalogue, const CaptureReadOptions& options,
                 unsigned jobs, const std::function<bool(FileDecoding&)>& deliver) {
    const size_t workers = std::max<size_t>(1, std::min<size_t>(jobs, paths.size()));
    CaptureReadOptions fileOptions = options;
    if (fileOptions.threads == 0) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        fileOptions.threads = std::max<unsigned>(1, cores / static_cast<unsigned>(workers));
    }
    Batch batch;
    batch.done.resize(paths.size());
    const size_t window = 2 * workers;
    std::vector<std::thread> threads;
    // Whatever leaves early (no thread to start, `deliver` throwing) stops the workers first.
    try {
        threads.reserve(workers);
        for (size_t w = 0; w < workers; ++w) {
            threads.emplace_back(Work, std::ref(batch), std::cref(paths), std::cref(requests),
                                 std::cref(catalogue), std::cref(fileOptions), window);
        }
        for (size_t index = 0; index < paths.size(); ++index) {
            std::unique_ptr<FileDecoding> file;
            {
                std::unique_lock<std::mutex> lock(batch.mutex);
                batch.changed.wait(lock, [&] { return batch.done[index] != nullptr; });
                file = std::move(batch.done[index]);
            }
            if (!deliver(*file)) {
                break;
            }
            {
                const std::lock_guard<std::mutex> lock(batch.mutex);
                batch.delivered = index + 1;
            }
            batch.changed.notify_all();
        }
    } catch (...) {
        Stop(batch, threads);
        throw;
    }
    Stop(batch, threads);
}
