// Many capture files decoded at once: each file read, set up and decoded on one of a few
// threads with a library state of its own, and handed back in the order given, so that the
// records are those of one file decoded at a time.
#pragma once

#include "CaptureDecoding.h"
#include "CaptureReader.h"
#include "Catalogue.h"
#include "Failure.h"
#include "RecordShape.h"
#include "SlotSetup.h"

#include <functional>
#include <string>
#include <vector>

// One file of a batch as it is handed back.
struct FileDecoding {
    std::string path;
    // The capture's description, rate and channel names; its samples are released once
    // decoded.
    Capture capture;
    std::vector<std::string> warnings; // the reader's, each naming the file
    SetupPlan plan;
    Decoding decoding;            // decoding.result holds a slot the library refused
    std::vector<SlotShape> slots; // slots[s - 1] for slot s
    std::vector<uint32_t> frames; // frames[i] for record i
    Failure failure;              // status kExitSuccess when read and decoded
};

// A reading's failure as logic-decode's status and message.
Failure ReadingFailure(const CaptureReading& reading, const std::string& file);

// Reads and decodes every file of `paths` with the slots of `requests` (none: the files are
// only read) on `jobs` threads. Each file is handed to `deliver` on the calling thread, in the
// order of `paths`, as soon as it and every file before it are done; at most twice `jobs`
// files wait decoded, so memory stays bounded however many files there are. When `deliver`
// answers false no further file starts, and those under way are dropped. Unless
// `options.threads` says otherwise, a session file inflates on its share of the cores.
void DecodeFiles(const std::vector<std::string>& paths, const std::vector<SlotRequest>& requests,
                 const std::vector<InterpreterInfo>& catalogue, const CaptureReadOptions& options,
                 unsigned jobs, const std::function<bool(FileDecoding&)>& deliver);
