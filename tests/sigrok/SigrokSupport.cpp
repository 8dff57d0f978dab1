// Running sigrok-cli beside our library (SigrokSupport.h): session files written and read
// back, and its annotations parsed.
#include "SigrokSupport.h"
#include "ZipWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace fs = std::filesystem;

static std::string Quoted(const fs::path& path) {
    std::string quoted = path.string();
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    return quoted;
}

std::string SigrokUnavailableReason() {
    const std::string program = SIGROK_CLI;
    if (program.empty()) {
        return "sigrok-cli was not found when configuring (Debian package sigrok-cli); "
               "the comparisons with it are skipped";
    }
    const fs::path scratch = MakeScratchDirectory();
    const int status = RunSigrok("--version", scratch / "version.txt");
    RemoveScratchDirectory(scratch);
    if (status != 0) {
        return "sigrok-cli (" + program + ") does not run; the comparisons with it are skipped";
    }
    return "";
}

fs::path MakeScratchDirectory() {
#if !defined(_WIN32)
    std::string pattern = (fs::temp_directory_path() / "sigrok-compare-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        return pattern;
    }
#endif
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("sigrok-compare-" + std::to_string(seed()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return fs::temp_directory_path();
}

void RemoveScratchDirectory(const fs::path& directory) {
    if (directory.filename().string().rfind("sigrok-compare-", 0) == 0) {
        std::error_code error;
        fs::remove_all(directory, error);
    }
}

void WriteSessionFile(const fs::path& path, const TestCapture& capture,
                      const std::vector<std::string>& channelNames) {
    std::ostringstream metadata;
    metadata << "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
             << "total probes=" << capture.info.channelCount << "\n"
             << "samplerate=" << capture.settings.sampleRate << "\n"
             << "total analog=0\n";
    for (uint32_t channel = 0; channel < capture.info.channelCount; ++channel) {
        const std::string name =
            channel < channelNames.size() ? channelNames[channel] : std::to_string(channel);
        metadata << "probe" << channel + 1 << "=" << name << "\n";
    }
    metadata << "unitsize=" << capture.info.bytesPerSample << "\n";
    const std::string samples(reinterpret_cast<const char*>(capture.bytes.data()),
                              capture.bytes.size());
    const std::string archive = ZipArchive(
        {{"version", "2", true}, {"metadata", metadata.str(), true}, {"logic-1-1", samples, true}});
    std::ofstream file(path, std::ios::binary);
    file.write(archive.data(), static_cast<std::streamsize>(archive.size()));
}

// --- running sigrok-cli ---

int RunSigrok(const std::string& arguments, const fs::path& output) {
    const fs::path errors = output.string() + ".err";
    const std::string command = std::string("\"") + SIGROK_CLI + "\" " + arguments + " > " +
                                Quoted(output) + " 2> " + Quoted(errors);
    return std::system(command.c_str());
}

std::vector<Annotation> ReadAnnotations(const fs::path& output) {
    std::vector<Annotation> annotations;
    std::ifstream file(output);
    std::string line;
    while (std::getline(file, line)) {
        unsigned long start = 0, end = 0;
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%lu-%lu %*[^:]: %n", &start, &end, &consumed) != 2 ||
            consumed == 0) {
            continue;
        }
        annotations.push_back(Annotation{static_cast<uint32_t>(start), static_cast<uint32_t>(end),
                                         line.substr(static_cast<size_t>(consumed))});
    }
    return annotations;
}

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int RunSigrokDecoder(const fs::path& session, const std::string& decoder,
                     const std::string& annotations, const fs::path& output) {
    return RunSigrok("-i " + Quoted(session) + " -P " + decoder + " -A " + annotations +
                         " --protocol-decoder-samplenum",
                     output);
}

std::vector<Annotation> DecodeWithSigrok(const fs::path& session, const fs::path& scratch,
                                         const std::string& decoder, const std::string& annotations,
                                         std::string& error) {
    const fs::path output = scratch / "annotations.txt";
    const int status = RunSigrokDecoder(session, decoder, annotations, output);
    if (status != 0) {
        error = "sigrok-cli failed (" + std::to_string(status) +
                "): " + ReadText(output.string() + ".err");
        return {};
    }
    return ReadAnnotations(output);
}

static uint32_t ShownNumber(const std::string& shown, const std::string& label) {
    const size_t at = shown.find(label);
    return at == std::string::npos ? 0
                                   : static_cast<uint32_t>(std::strtoul(
                                         shown.c_str() + at + label.size(), nullptr, 10));
}

TestCapture LoadWithSigrok(const fs::path& session, const fs::path& scratch, std::string& error) {
    const fs::path shownPath = scratch / "show.txt";
    const fs::path binaryPath = scratch / "samples.bin";
    if (RunSigrok("-i " + Quoted(session) + " --show", shownPath) != 0 ||
        RunSigrok("-i " + Quoted(session) + " -O binary -o " + Quoted(binaryPath),
                  scratch / "out.txt") != 0) {
        error = "sigrok-cli cannot read " + session.string();
        return {};
    }
    const std::string shown = ReadText(shownPath);
    const uint32_t sampleRate = ShownNumber(shown, "Samplerate: ");
    const uint32_t unitSize = ShownNumber(shown, "Logic unitsize: ");
    std::ifstream file(binaryPath, std::ios::binary);
    const std::string samples((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    if (unitSize == 0 || samples.size() % unitSize != 0) {
        error = "unexpected unit size " + std::to_string(unitSize) + " for " +
                std::to_string(samples.size()) + " bytes";
        return {};
    }
    const uint32_t sampleCount = static_cast<uint32_t>(samples.size() / unitSize);
    if (ShownNumber(shown, "Logic sample count: ") != sampleCount) {
        error = "binary output holds " + std::to_string(sampleCount) + " samples, --show says " +
                std::to_string(ShownNumber(shown, "Logic sample count: "));
        return {};
    }
    TestCapture capture = MakeCapture(8 * unitSize, sampleCount, sampleRate);
    capture.bytes.assign(samples.begin(), samples.end());
    return capture;
}

int64_t HexValue(const std::string& text) {
    if (text.empty() || text.size() > 8) {
        return -1;
    }
    int64_t value = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}
