// The expected transcript of the run (RunTranscriptModel.h), built from its fixed texts, the
// documented catalogue and a model of the generated lines.
#include "RunTranscriptModel.h"

#include "ExpectedCatalogue.h"

#include <sstream>

namespace {

// The run's lines (channels from 0) and the words and frames it writes on them.
constexpr uint32_t kSelectLine = 1;
constexpr uint32_t kClockLine = 2;
constexpr uint32_t kDataLine = 3;
constexpr uint32_t kAsyncLine = 6;
constexpr uint32_t kChannelCount = 36;

struct Placed {
    uint32_t start;
    uint32_t value;
};

constexpr Placed kClockedWords[] = {{4, 0xAA}, {80, 0x00}, {150, 0x7B}};
constexpr Placed kAsyncFrames[] = {{5, 0x00}, {65, 0xFF}, {125, 0x03}};

constexpr uint32_t kSampleRate = 50000;
constexpr uint32_t kBaudRate = 9600;
constexpr uint32_t kExcerptEnd = 185;

// A clocked word spans eight cells of eight samples, most significant bit first: select low
// over the word, data steady over a cell, clock high on the cell's samples 2 to 5.
int ClockedLevel(uint32_t line, uint32_t sample) {
    for (const Placed& word : kClockedWords) {
        if (sample < word.start || sample >= word.start + 64) {
            continue;
        }
        const uint32_t cell = (sample - word.start) / 8;
        const uint32_t inCell = (sample - word.start) % 8;
        switch (line) {
        case kSelectLine:
            return 0;
        case kClockLine:
            return inCell >= 2 && inCell <= 5 ? 1 : 0;
        case kDataLine:
            return (word.value >> (7 - cell)) & 1;
        default:
            return 0;
        }
    }
    return line == kSelectLine ? 1 : 0;
}

// An asynchronous frame of whole bit times: start 0, eight data bits least significant
// first, odd parity, one stop bit 1; the line idles at 1.
int AsyncLevel(uint32_t sample) {
    const uint32_t samplesPerBit = kSampleRate / kBaudRate;
    for (const Placed& frame : kAsyncFrames) {
        if (sample < frame.start || sample >= frame.start + 11 * samplesPerBit) {
            continue;
        }
        const uint32_t bitTime = (sample - frame.start) / samplesPerBit;
        if (bitTime == 0) {
            return 0;
        }
        if (bitTime <= 8) {
            return (frame.value >> (bitTime - 1)) & 1;
        }
        if (bitTime == 9) {
            uint32_t ones = 0;
            for (uint32_t bit = 0; bit < 8; ++bit) {
                ones += (frame.value >> bit) & 1;
            }
            return ones % 2 == 0 ? 1 : 0;
        }
        return 1;
    }
    return 1;
}

int LineLevel(uint32_t line, uint32_t sample) {
    if (line == kAsyncLine) {
        return AsyncLevel(sample);
    }
    return ClockedLevel(line, sample);
}

void AppendParameter(std::string& out, const ModelParameter& parameter) {
    switch (parameter.kind) {
    case 1:
        out += "  [Kanal]\t\t" + parameter.name + "\n";
        break;
    case 2:
        out += "  [Auswahl]\t\t" + parameter.name + "\n\t\t\t " + parameter.choices + "\n";
        break;
    case 3:
        out += "  [Auswahl+Kanal]\t\t" + parameter.name + "\n\t\t\t " + parameter.choices + "\n";
        break;
    default:
        out += "  Parameter-Typ nicht bekannt!\n";
        break;
    }
}

// Replaces the digits that follow `prefix` (first occurrence) by `mask`.
void MaskDigitsAfter(std::string& text, const std::string& prefix, const char* mask) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) {
        return;
    }
    const size_t digits = at + prefix.size();
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    if (end > digits) {
        text.replace(digits, end - digits, mask);
    }
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::string Escaped(const std::string& line) {
    std::string out;
    for (const char c : line) {
        out += c == '\t' ? std::string("\\t") : c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    return out;
}

// Line `line` escaped and in quotes, or a note that the text has no such line.
std::string QuotedLine(const std::vector<std::string>& lines, size_t line) {
    if (line >= lines.size()) {
        return "(end of output)";
    }
    std::string quoted = "\"";
    quoted.append(Escaped(lines[line]));
    quoted.push_back('"');
    return quoted;
}

} // namespace

const std::vector<ModelInterpreter>& DocumentedCatalogue() {
    static const std::vector<ModelInterpreter> catalogue = [] {
        std::vector<ModelInterpreter> model;
        for (const ExpectedInterpreter& interpreter : ExpectedCatalogue()) {
            ModelInterpreter entry{interpreter.name, {}};
            for (const ExpectedParameter& parameter : interpreter.parameters) {
                entry.parameters.push_back(
                    ModelParameter{parameter.kind, parameter.name,
                                   parameter.choices != nullptr ? parameter.choices : ""});
            }
            model.push_back(std::move(entry));
        }
        return model;
    }();
    return catalogue;
}

const std::vector<std::string>& DocumentedTableLines() {
    // text, type, colour, channel, value, start, nLength. SPI runs in slot 2 with colour 6
    // on MOSI channel 4; UART in slot 1 with colour 7 on channel 7, a frame lasting
    // ceil(11 x 50000 / 9600) = 58 samples.
    static const std::vector<std::string> lines = {
        "Nr. 0 : \t1\t1\t6\t4\tAA\t4\t64\t\n",   "Nr. 1 : \t1\t1\t7\t7\t00\t5\t58\t\n",
        "Nr. 2 : \t1\t1\t7\t7\tFF\t65\t58\t\n",  "Nr. 3 : \t1\t1\t6\t4\t00\t80\t64\t\n",
        "Nr. 4 : \t1\t1\t7\t7\t03\t125\t58\t\n", "Nr. 5 : \t1\t1\t6\t4\t7B\t150\t64\t\n",
    };
    return lines;
}

std::string ModelExcerptRow(uint32_t sample) {
    std::string row;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        if (channel != 0 && channel % 8 == 0) {
            row += '.';
        }
        row += LineLevel(channel, sample) != 0 ? '1' : '0';
    }
    return row;
}

std::string ExpectedCatalogueReport(const std::vector<ModelInterpreter>& catalogue) {
    std::string out = "\n\n|| Interpreter: " + std::to_string(catalogue.size()) + "\n";
    for (size_t i = 0; i < catalogue.size(); ++i) {
        out += "\n    Interpreter Nr.: " + std::to_string(i + 1) + "; Name: " + catalogue[i].name;
    }
    out += "\n\n\n";
    for (size_t i = 0; i < catalogue.size(); ++i) {
        out += "\nInterpreter Nr.: " + std::to_string(i + 1) + "  (" +
               std::to_string(catalogue[i].parameters.size()) + " Parameter)\n\n";
        for (const ModelParameter& parameter : catalogue[i].parameters) {
            AppendParameter(out, parameter);
        }
        out += "\n  ";
    }
    return out;
}

std::string ExpectedRunTranscript(const std::vector<ModelInterpreter>& catalogue,
                                  const std::vector<std::string>& tableLines) {
    std::string out = "------------------------------\n"
                      "| Test-Anwendung             |\n"
                      "------------------------------\n";
    out += std::string(" - Verwendete DLL-Version: ") + kVersionMask + "\n";
    out += ExpectedCatalogueReport(catalogue);
    out += "\n\n\nGeneriere Test-Puffer... \n";
    out += "..Test-Puffer erstellt.\n";
    out += "\n\n------------------------------------\n"
           " Sample-Ausschnitt:\n"
           " Beginn :  0\n"
           " Ende   :  185\n"
           " Channel:  36\n"
           "------------------------------------\n";
    for (uint32_t sample = 0; sample < kExcerptEnd; ++sample) {
        out += ModelExcerptRow(sample) + "    \t t = " + std::to_string(sample) + "\n";
    }
    out += std::string("\n\n\nDataConvert() ausgefuehrt, Dauer: ") + kDurationMask + "ms.";
    out += "\n\nData \t\tText \tType \tColor \tKanal \tWert \tStart \tnLength\n";
    for (const std::string& line : tableLines) {
        out += line;
    }
    return out;
}

std::string MaskRunTranscript(const std::string& output) {
    std::string text;
    text.reserve(output.size());
    for (size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') {
            continue;
        }
        text += output[i];
    }
    MaskDigitsAfter(text, "\n - Verwendete DLL-Version: ", kVersionMask);
    MaskDigitsAfter(text, "\nDataConvert() ausgefuehrt, Dauer: ", kDurationMask);
    return text;
}

std::string DescribeFirstDifference(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return "";
    }
    const std::vector<std::string> want = SplitLines(expected);
    const std::vector<std::string> got = SplitLines(actual);
    size_t line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line]) {
        ++line;
    }
    std::ostringstream out;
    out << "first difference in line " << line + 1 << "\n";
    out << "  expected: " << QuotedLine(want, line) << "\n";
    out << "  actual:   " << QuotedLine(got, line) << "\n";
    if (line >= want.size() && line >= got.size()) {
        out << "  (the two differ only in the line break at the very end)\n";
    }
    out << "  expected " << want.size() << " lines, got " << got.size() << "\n";
    return out.str();
}
