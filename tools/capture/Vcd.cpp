// Value change dumps (IEEE 1364 VCD, as simulators and sigrok-cli write them): the
// definitions give the channels (a scalar one, a vector one a bit, named `bus[3]`), the
// value changes after them become a change list. Levels x and z read as 0 and are counted;
// real and string variables are skipped.
#include "CaptureInternal.h"

#include <unordered_map>

namespace {

struct VcdVariable {
    std::string identifier;
    std::string scope;     // enclosing scopes, dotted
    std::string reference; // the name as declared, without its range
    uint32_t width = 1;
    bool hasRange = false;
    int64_t left = 0; // the range's first index, the value's leftmost bit
    int64_t right = 0;
    bool skipped = false; // real or string
};

// What a value of an identifier sets: `width` channels from `firstChannel`, in order of
// their bit index.
struct VcdTarget {
    uint32_t firstChannel = 0;
    uint32_t width = 0;     // 0: a skipped variable
    bool ascending = false; // declared [low:high]: the leftmost bit has the lowest index
};

struct VcdReader {
    TextStream& stream;
    const std::string& source;
    CaptureReading& reading;
    std::vector<VcdVariable> variables;
    uint64_t declaredBits = 0; // of the variables not skipped
    std::unordered_map<std::string, std::vector<VcdTarget>> targets;
    std::vector<uint8_t> levels; // each channel's level now
    ChangeList changes;
    bool haveTime = false;
    uint64_t origin = 0; // the first timestamp: sample 0
    uint64_t now = 0;
};

bool Corrupt(VcdReader& vcd, const std::string& what) {
    return Fail(vcd.reading, CaptureProblem::kCorrupt,
                vcd.source + ": line " + std::to_string(vcd.stream.line) + ": " + what);
}

// A read or inflate error of the stream, else the file's end where more was expected.
bool EndedEarly(VcdReader& vcd, const std::string& inside) {
    if (!vcd.stream.error.empty()) {
        return Fail(vcd.reading, CaptureProblem::kCorrupt, vcd.source + ": " + vcd.stream.error);
    }
    return Fail(vcd.reading, CaptureProblem::kCorrupt,
                vcd.source + ": ends inside " + inside + " (truncated?)");
}

// The words up to "$end" of the keyword `keyword`.
bool WordsToEnd(VcdReader& vcd, const std::string& keyword, std::vector<std::string>* words) {
    std::string_view word;
    while (NextWord(vcd.stream, word)) {
        if (word == "$end") {
            return true;
        }
        if (words != nullptr) {
            words->emplace_back(word);
        }
    }
    return EndedEarly(vcd, keyword);
}

bool ParseUnsigned(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 19) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool ParseSigned(std::string_view text, int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseUnsigned(negative ? text.substr(1) : text, magnitude) ||
        magnitude > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// "$timescale 1 ns $end", "1ns", "100 ps": a count of 1, 10 or 100 and a unit.
bool ParseTimescale(VcdReader& vcd, TimeUnit& unit) {
    std::vector<std::string> words;
    if (!WordsToEnd(vcd, "$timescale", &words)) {
        return false;
    }
    std::string text;
    for (const std::string& word : words) {
        text += word;
    }
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    uint64_t count = 0;
    const std::string unitText = text.substr(digits);
    const char* units[] = {"s", "ms", "us", "ns", "ps", "fs"};
    uint64_t perSecond = 1;
    bool known = false;
    for (const char* name : units) {
        if (unitText == name) {
            known = true;
            break;
        }
        perSecond *= 1000;
    }
    if (!ParseUnsigned(std::string_view(text).substr(0, digits), count) || count == 0 ||
        count > 1000000 || !known) {
        return Corrupt(vcd, "bad $timescale \"" + text + "\"");
    }
    unit = TimeUnit{count, perSecond};
    return true;
}

// "$var wire 8 # data [7:0] $end": type, width, identifier, reference, optional range (also
// written onto the reference, "data[7:0]").
bool ParseVariable(VcdReader& vcd, const std::vector<std::string>& scopes) {
    std::vector<std::string> words;
    if (!WordsToEnd(vcd, "$var", &words)) {
        return false;
    }
    uint64_t width = 0;
    if (words.size() < 4 || !ParseUnsigned(words[1], width) || width == 0 || width > UINT32_MAX) {
        return Corrupt(vcd, "bad $var (type, width, identifier and name expected)");
    }
    VcdVariable variable;
    variable.identifier = words[2];
    variable.reference = words[3];
    variable.width = static_cast<uint32_t>(width);
    for (size_t i = 0; i < scopes.size(); ++i) {
        variable.scope += (i == 0 ? "" : ".") + scopes[i];
    }
    std::string range;
    for (size_t i = 4; i < words.size(); ++i) {
        range += words[i];
    }
    const size_t bracket = variable.reference.find('[');
    if (range.empty() && bracket != std::string::npos && bracket > 0 &&
        variable.reference.back() == ']') {
        range = variable.reference.substr(bracket);
        variable.reference.resize(bracket);
    }
    if (!range.empty()) {
        const size_t colon = range.find(':');
        const bool bracketed = range.size() >= 3 && range.front() == '[' && range.back() == ']';
        const std::string_view inner =
            bracketed ? std::string_view(range).substr(1, range.size() - 2) : std::string_view();
        const bool parsed =
            bracketed &&
            (colon == std::string::npos ? ParseSigned(inner, variable.left)
                                        : ParseSigned(inner.substr(0, colon - 1), variable.left) &&
                                              ParseSigned(inner.substr(colon), variable.right));
        if (colon == std::string::npos) {
            variable.right = variable.left;
        }
        const uint64_t span =
            static_cast<uint64_t>(variable.left > variable.right ? variable.left - variable.right
                                                                 : variable.right - variable.left);
        // A range that does not match the width names the bits from 0 instead.
        variable.hasRange = parsed && span + 1 == width;
        if (!variable.hasRange) {
            variable.reference += range;
        }
    }
    const std::string& type = words[0];
    variable.skipped =
        type == "real" || type == "realtime" || type == "shortreal" || type == "string";
    if (variable.skipped) {
        vcd.reading.warnings.push_back(vcd.source + ": " + type + " variable " +
                                       variable.reference + " skipped");
    } else if ((vcd.declaredBits += variable.width) > kMostChannels) {
        return Fail(vcd.reading, CaptureProblem::kLayoutDoesNotFit,
                    vcd.source + ": declares more than " + std::to_string(kMostChannels) +
                        " channels");
    }
    vcd.variables.push_back(std::move(variable));
    return true;
}

// The channels: each variable's bits in order of their index, named by the variable (and
// index); names that two variables share are told apart by their scopes.
std::vector<std::string> AssignChannels(VcdReader& vcd) {
    std::unordered_map<std::string, uint32_t> uses;
    for (const VcdVariable& variable : vcd.variables) {
        uses[variable.reference] += variable.skipped ? 0 : 1;
    }
    std::vector<std::string> names;
    for (const VcdVariable& variable : vcd.variables) {
        VcdTarget target;
        if (!variable.skipped) {
            const std::string base = uses[variable.reference] > 1 && !variable.scope.empty()
                                         ? variable.scope + "." + variable.reference
                                         : variable.reference;
            target = VcdTarget{static_cast<uint32_t>(names.size()), variable.width,
                               variable.hasRange && variable.left < variable.right};
            const int64_t lowest =
                variable.hasRange ? std::min(variable.left, variable.right) : int64_t{0};
            for (uint32_t bit = 0; bit < variable.width; ++bit) {
                names.push_back(variable.width == 1 && !variable.hasRange
                                    ? base
                                    : base + "[" + std::to_string(lowest + bit) + "]");
            }
        }
        vcd.targets[variable.identifier].push_back(target);
    }
    return names;
}

bool ParseDefinitions(VcdReader& vcd, TimeUnit& unit) {
    std::vector<std::string> scopes;
    bool haveTimescale = false;
    std::string_view word;
    while (NextWord(vcd.stream, word)) {
        if (word == "$enddefinitions") {
            if (!haveTimescale) {
                vcd.reading.warnings.push_back(vcd.source +
                                               ": no $timescale; its times are read as seconds");
            }
            return WordsToEnd(vcd, "$enddefinitions", nullptr);
        }
        if (word == "$timescale") {
            if (!ParseTimescale(vcd, unit)) {
                return false;
            }
            haveTimescale = true;
        } else if (word == "$scope") {
            std::vector<std::string> words;
            if (!WordsToEnd(vcd, "$scope", &words)) {
                return false;
            }
            scopes.push_back(words.size() >= 2 ? words[1] : words.empty() ? "" : words[0]);
        } else if (word == "$upscope") {
            if (!WordsToEnd(vcd, "$upscope", nullptr)) {
                return false;
            }
            if (!scopes.empty()) {
                scopes.pop_back();
            }
        } else if (word == "$var") {
            if (!ParseVariable(vcd, scopes)) {
                return false;
            }
        } else if (word.size() > 1 && word[0] == '$') {
            // $date, $version, $comment and any keyword of a dialect: text up to $end.
            if (!WordsToEnd(vcd, std::string(word), nullptr)) {
                return false;
            }
        } else {
            return Corrupt(vcd, Quoted(word) + " among the definitions (a $ keyword expected)");
        }
    }
    return EndedEarly(vcd, "the definitions");
}

bool ApplyValue(VcdReader& vcd, std::string_view value, std::string_view identifier) {
    const auto found = vcd.targets.find(std::string(identifier));
    if (found == vcd.targets.end()) {
        return Corrupt(vcd, "identifier " + Quoted(identifier) + " was not declared");
    }
    if (value.find_first_not_of("01xXzZ") != std::string_view::npos) {
        return Corrupt(vcd, "bad value " + Quoted(value));
    }
    const uint64_t time = vcd.haveTime ? vcd.now - vcd.origin : 0;
    vcd.changes.endHasChanges = true;
    // A value shorter than its variable is widened with 0, or with x or z when it starts so.
    const char fill =
        value[0] == 'x' || value[0] == 'X' || value[0] == 'z' || value[0] == 'Z' ? value[0] : '0';
    for (const VcdTarget& target : found->second) {
        for (uint32_t bit = 0; bit < target.width; ++bit) {
            const char c = bit < value.size() ? value[value.size() - 1 - bit] : fill;
            uint8_t level = 0;
            if (c == '1') {
                level = 1;
            } else if (c != '0') {
                ++vcd.changes.unknownValues; // x or z
            }
            const uint32_t channel =
                target.firstChannel + (target.ascending ? target.width - 1 - bit : bit);
            if (vcd.levels[channel] != level) {
                vcd.levels[channel] = level;
                vcd.changes.times.push_back(time);
                vcd.changes.codes.push_back(channel << 1 | level);
            }
        }
    }
    return true;
}

bool ParseTime(VcdReader& vcd, std::string_view digits) {
    uint64_t time = 0;
    if (!ParseUnsigned(digits, time)) {
        return Corrupt(vcd, "bad time " + Quoted(std::string(1, '#').append(digits)));
    }
    if (!vcd.haveTime) {
        vcd.haveTime = true;
        vcd.origin = time;
    } else if (time < vcd.now) {
        return Corrupt(vcd, "time #" + std::to_string(time) + " goes back (after #" +
                                std::to_string(vcd.now) + ")");
    }
    vcd.now = time;
    AddTimestamp(vcd.changes, time - vcd.origin);
    return true;
}

bool ParseChanges(VcdReader& vcd) {
    std::string_view word;
    while (NextWord(vcd.stream, word)) {
        const char kind = word[0];
        if (kind == '#') {
            if (!ParseTime(vcd, word.substr(1))) {
                return false;
            }
        } else if (kind == '0' || kind == '1' || kind == 'x' || kind == 'X' || kind == 'z' ||
                   kind == 'Z') {
            const char value = kind;
            std::string_view identifier = word.substr(1);
            if (identifier.empty() && !NextWord(vcd.stream, identifier)) {
                return EndedEarly(vcd, "a value change");
            }
            if (!ApplyValue(vcd, std::string_view(&value, 1), identifier)) {
                return false;
            }
        } else if (kind == 'b' || kind == 'B') {
            const std::string value(word.substr(1));
            std::string_view identifier;
            if (value.empty() || !NextWord(vcd.stream, identifier)) {
                return value.empty() ? Corrupt(vcd, "empty vector value")
                                     : EndedEarly(vcd, "a value change");
            }
            if (!ApplyValue(vcd, value, identifier)) {
                return false;
            }
        } else if (kind == 'r' || kind == 'R' || kind == 's' || kind == 'S') {
            std::string_view identifier;
            if (!NextWord(vcd.stream, identifier)) {
                return EndedEarly(vcd, "a value change");
            }
        } else if (word == "$end" || word == "$dumpvars" || word == "$dumpall" ||
                   word == "$dumpon" || word == "$dumpoff") {
            // The blocks' values are value changes like any other.
        } else if (word == "$vcdclose") {
            // "$vcdclose #T $end": the time the dump ended.
            std::vector<std::string> words;
            if (!WordsToEnd(vcd, "$vcdclose", &words)) {
                return false;
            }
            if (!words.empty() && words[0].size() > 1 && words[0][0] == '#' &&
                !ParseTime(vcd, std::string_view(words[0]).substr(1))) {
                return false;
            }
        } else if (kind == '$') {
            if (!WordsToEnd(vcd, std::string(word), nullptr)) {
                return false;
            }
        } else {
            return Corrupt(vcd, Quoted(word) + " is not a value change or time");
        }
    }
    if (!vcd.stream.error.empty()) {
        return EndedEarly(vcd, "");
    }
    return true;
}

} // namespace

bool ReadVcd(TextStream& stream, const CaptureInput& input, const CaptureReadOptions& options,
             CaptureReading& reading) {
    VcdReader vcd{stream, input.name, reading, {}, 0, {}, {}, {}, false, 0, 0};
    TimeUnit unit{1, 1};
    if (!ParseDefinitions(vcd, unit)) {
        return false;
    }
    std::vector<std::string> names = AssignChannels(vcd);
    if (names.empty()) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    input.name + ": declares no wires (no $var of a bit or vector)");
    }
    vcd.levels.assign(names.size(), 0);
    if (!ParseChanges(vcd)) {
        return false;
    }
    return BuildSamples(vcd.changes, unit, std::move(names), options, input.name, reading);
}
