// Runs a command with standard input from the null device, reads its whole standard output
// and compares it with the expected transcript of the test run. Passes (status 0) only when
// the output matches and the command ended with status 0.
//
//   CompareRunTranscript <command> [arguments...]
//   CompareRunTranscript --print-expected
//
// The command can be the Test executable itself or a wrapper that starts it, such as an
// emulator running a Windows Test.exe; "\r\n" line ends are read as "\n". The version digits
// and the duration are the only parts not compared.
#include "RunTranscriptModel.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

struct CommandResult {
    bool started;
    int status; // exit status; 128 + signal number when a signal ended it
    std::string output;
};

#if defined(_WIN32)

// One argument quoted the way the C runtime splits a command line again.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

CommandResult RunCommand(const std::vector<std::string>& command) {
    CommandResult result{false, -1, {}};
    std::string commandLine;
    for (const std::string& argument : command) {
        // Appended piece by piece: GCC 12 at -O3 misreports "" + std::string as an
        // overlapping copy (-Wrestrict), which fails the Windows build with -Werror.
        if (!commandLine.empty()) {
            commandLine += ' ';
        }
        commandLine += QuoteArgument(argument);
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return result;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nullInput = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullInput;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    const BOOL created = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (nullInput != INVALID_HANDLE_VALUE) {
        CloseHandle(nullInput);
    }
    if (!created) {
        CloseHandle(readEnd);
        return result;
    }
    result.started = true;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got != 0) {
        result.output.append(chunk, got);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    result.status = static_cast<int>(exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

#else

CommandResult RunCommand(const std::vector<std::string>& command) {
    CommandResult result{false, -1, {}};
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return result;
    }
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (child == 0) {
        const int nullInput = open("/dev/null", O_RDONLY);
        if (nullInput < 0 || dup2(nullInput, STDIN_FILENO) < 0 ||
            dup2(pipeEnds[1], STDOUT_FILENO) < 0) {
            _exit(127);
        }
        close(nullInput);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    result.started = true;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got > 0) {
            result.output.append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return result;
        }
    }
    result.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : -1;
    if (result.status == 127) {
        std::fprintf(stderr, "CompareRunTranscript: could not start %s\n", arguments[0]);
    }
    return result;
}

#endif

// The line model must reproduce the rows known independently; otherwise the expectation
// itself is wrong and no comparison can be trusted.
bool ModelAgreesWithKnownRows() {
    bool agrees = true;
    for (const ListedExcerptRow& row : kListedExcerptRows) {
        const std::string modelled = ModelExcerptRow(row.sample);
        if (modelled != row.bits) {
            std::fprintf(stderr, "line model at t = %u gives %s, known row is %s\n",
                         static_cast<unsigned>(row.sample), modelled.c_str(), row.bits);
            agrees = false;
        }
    }
    return agrees;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: CompareRunTranscript <command> [arguments...]\n"
                             "       CompareRunTranscript --print-expected\n");
        return 2;
    }
    if (!ModelAgreesWithKnownRows()) {
        return 1;
    }
    const std::string expected =
        ExpectedRunTranscript(DocumentedCatalogue(), DocumentedTableLines());
    if (std::string(argv[1]) == "--print-expected") {
        std::fwrite(expected.data(), 1, expected.size(), stdout);
        return 0;
    }

    const std::vector<std::string> command(argv + 1, argv + argc);
    const CommandResult result = RunCommand(command);
    if (!result.started) {
        std::fprintf(stderr, "CompareRunTranscript: could not run %s\n", argv[1]);
        return 1;
    }
    bool passed = true;
    const std::string actual = MaskRunTranscript(result.output);
    const std::string difference = DescribeFirstDifference(expected, actual);
    if (!difference.empty()) {
        std::fprintf(stderr, "standard output differs from the expected transcript: %s",
                     difference.c_str());
        passed = false;
    }
    if (result.status != 0) {
        std::fprintf(stderr, "exit status %d, expected 0\n", result.status);
        passed = false;
    }
    if (passed) {
        const std::string summary =
            "transcript matches (" + std::to_string(actual.size()) + " bytes), exit status 0\n";
        std::fputs(summary.c_str(), stdout);
    }
    return passed ? 0 : 1;
}
