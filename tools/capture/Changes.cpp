// From level changes at times to samples: the sample rate that puts every timestamp on a
// sample (or the caller's rate, resampling), the sample count, and the buffer filled row by
// row between changes. Work and memory follow the changes, never the time resolution.
#include "CaptureInternal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace {

constexpr uint64_t kMostSamples = UINT32_MAX;

// Seconds of `count` units, for messages.
double SecondsOf(uint64_t count, TimeUnit unit) {
    return static_cast<double>(count) * static_cast<double>(unit.numerator) /
           static_cast<double>(unit.denominator);
}

// A duration in seconds as a person writes it: "1 ns", "2.5 us", "10 s".
std::string DurationText(double seconds) {
    const char* units[] = {"s", "ms", "us", "ns", "ps", "fs"};
    size_t index = 0;
    while (index + 1 < std::size(units) && seconds != 0 && seconds < 1) {
        seconds *= 1000;
        ++index;
    }
    std::string text = std::to_string(seconds);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text + " " + units[index];
}

// Where times land in the samples: sample = ceil(time x factor / divisor), where the
// factor and divisor are the time unit over the sample period, reduced.
struct SampleMapping {
    uint64_t factor = 1;
    uint64_t divisor = 1;
};

uint64_t SampleOf(uint64_t time, SampleMapping mapping) {
    uint64_t quotient = 0;
    uint64_t remainder = 0;
    if (!Divide(Multiply(time, mapping.factor), mapping.divisor, quotient, remainder)) {
        return UINT64_MAX;
    }
    return remainder != 0 && quotient != UINT64_MAX ? quotient + 1 : quotient;
}

// Writes the row `state` into samples [from, to).
void FillRows(uint8_t* bytes, const std::vector<uint8_t>& state, uint64_t from, uint64_t to) {
    const size_t width = state.size();
    if (from >= to) {
        return;
    }
    if (width == 1) {
        std::memset(bytes + from, state[0], static_cast<size_t>(to - from));
        return;
    }
    uint8_t* first = bytes + from * width;
    std::memcpy(first, state.data(), width);
    // Doubling copies of the rows already written.
    size_t written = width;
    const size_t total = static_cast<size_t>(to - from) * width;
    while (written < total) {
        const size_t piece = std::min(written, total - written);
        std::memcpy(first + written, first, piece);
        written += piece;
    }
}

} // namespace

Wide Multiply(uint64_t a, uint64_t b) {
    constexpr uint64_t kLow = 0xFFFFFFFFu;
    const uint64_t a0 = a & kLow;
    const uint64_t a1 = a >> 32;
    const uint64_t b0 = b & kLow;
    const uint64_t b1 = b >> 32;
    const uint64_t p00 = a0 * b0;
    const uint64_t p01 = a0 * b1;
    const uint64_t p10 = a1 * b0;
    const uint64_t p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);
    return Wide{p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow)};
}

bool Divide(Wide a, uint64_t divisor, uint64_t& quotient, uint64_t& remainder) {
    if (divisor == 0 || a.high >= divisor) {
        return false;
    }
    if (a.high == 0) {
        quotient = a.low / divisor;
        remainder = a.low % divisor;
        return true;
    }
    // Long division in 32-bit digits with a normalised divisor (Knuth's algorithm D for a
    // two-digit quotient); the products wrap deliberately where only the low bits count.
    constexpr uint64_t kBase = uint64_t{1} << 32;
    const int shift = std::countl_zero(divisor);
    const uint64_t v = divisor << shift;
    const uint64_t v1 = v >> 32;
    const uint64_t v0 = v & 0xFFFFFFFFu;
    const uint64_t u32 = (a.high << shift) | (shift == 0 ? 0 : a.low >> (64 - shift));
    const uint64_t u10 = a.low << shift;
    const uint64_t u1 = u10 >> 32;
    const uint64_t u0 = u10 & 0xFFFFFFFFu;
    uint64_t q1 = u32 / v1;
    uint64_t rest = u32 - q1 * v1;
    while (q1 >= kBase || q1 * v0 > kBase * rest + u1) {
        --q1;
        rest += v1;
        if (rest >= kBase) {
            break;
        }
    }
    const uint64_t u21 = u32 * kBase + u1 - q1 * v;
    uint64_t q0 = u21 / v1;
    rest = u21 - q0 * v1;
    while (q0 >= kBase || q0 * v0 > kBase * rest + u0) {
        --q0;
        rest += v1;
        if (rest >= kBase) {
            break;
        }
    }
    remainder = (u21 * kBase + u0 - q0 * v) >> shift;
    quotient = q1 * kBase + q0;
    return true;
}

void AddTimestamp(ChangeList& changes, uint64_t time) {
    changes.timeStep = std::gcd(changes.timeStep, time);
    changes.end = time;
    changes.endHasChanges = false;
}

bool BuildSamples(const ChangeList& changes, TimeUnit unit, std::vector<std::string> names,
                  const CaptureReadOptions& options, const std::string& source,
                  CaptureReading& reading) {
    if (names.empty() || names.size() > UINT32_MAX) {
        return Fail(reading, CaptureProblem::kCorrupt, source + ": no channels");
    }
    const uint32_t channelCount = static_cast<uint32_t>(names.size());
    const uint64_t unitCommon = std::gcd(unit.numerator, unit.denominator);
    unit = TimeUnit{unit.numerator / unitCommon, unit.denominator / unitCommon};

    SampleMapping mapping;
    uint32_t rate = options.sampleRate;
    if (rate == 0) {
        // One sample a time step: the rate is the step's inverse, rounded to whole hertz.
        const uint64_t step = changes.timeStep != 0 ? changes.timeStep : 1;
        const Wide period = Multiply(step, unit.numerator); // in 1 / denominator seconds
        const std::string apart = DurationText(SecondsOf(step, unit));
        const uint64_t whole = period.high != 0 ? 0 : unit.denominator / period.low;
        const uint64_t left = period.high != 0 ? 0 : unit.denominator % period.low;
        const uint64_t rounded = whole + (period.high == 0 && left >= period.low - left ? 1 : 0);
        if (rounded == 0) {
            return Fail(reading, CaptureProblem::kLayoutDoesNotFit,
                        source + ": its timestamps lie " + apart +
                            " apart, a sample rate under 1 Hz; resample to 1 Hz or more");
        }
        if (rounded > UINT32_MAX) {
            return Fail(reading, CaptureProblem::kLayoutDoesNotFit,
                        source + ": its timestamps lie " + apart +
                            " apart: " + std::to_string(rounded) +
                            " samples a second, more than the library's 4294967295; resample "
                            "to a lower rate");
        }
        if (left != 0) {
            reading.warnings.push_back(source + ": a sample every " + apart +
                                       " is a sample rate rounded to " + std::to_string(rounded) +
                                       " Hz");
        }
        rate = static_cast<uint32_t>(rounded);
        mapping = SampleMapping{1, step};
    } else {
        // sample = ceil(time x numerator x rate / denominator), the fraction reduced.
        const uint64_t rateCommon = std::gcd(uint64_t{rate}, unit.denominator);
        const Wide factor = Multiply(unit.numerator, rate / rateCommon);
        if (factor.high != 0) {
            return Fail(reading, CaptureProblem::kLayoutDoesNotFit,
                        source + ": cannot resample its times to " + std::to_string(rate) + " Hz");
        }
        const uint64_t divisor = unit.denominator / rateCommon;
        const uint64_t common = std::gcd(factor.low, divisor);
        mapping = SampleMapping{factor.low / common, divisor / common};
    }

    const uint64_t last = SampleOf(changes.end, mapping);
    const uint64_t count = last + (changes.endHasChanges && last != UINT64_MAX ? 1 : 0);
    if (count > kMostSamples) {
        const double seconds = SecondsOf(changes.end, unit);
        const uint64_t suggested =
            static_cast<uint64_t>(static_cast<double>(kMostSamples - 1) / seconds);
        return Fail(reading, CaptureProblem::kTooManySamples,
                    source + ": " +
                        (count == UINT64_MAX ? std::string("too many") : std::to_string(count)) +
                        " samples at " + std::to_string(rate) + " Hz over " +
                        DurationText(seconds) +
                        ", more than the library's 4294967295; resample to at most " +
                        std::to_string(suggested) + " samples a second");
    }
    const uint32_t unitSize = (channelCount + 7) / 8;
    if (!DescribeCapture(count * unitSize, unitSize, channelCount, source, reading)) {
        return false;
    }
    Capture& capture = reading.capture;
    capture.sampleRate = rate;
    capture.channelNames = std::move(names);
    if (!AllocateSamples(count * unitSize, options, source, reading)) {
        return false;
    }

    std::vector<uint8_t> state(unitSize, 0);
    std::vector<uint64_t> lastChange(channelCount, UINT64_MAX);
    uint64_t lostPulses = 0;
    uint64_t filled = 0;
    for (size_t i = 0; i < changes.codes.size(); ++i) {
        const uint64_t sample = SampleOf(changes.times[i], mapping);
        if (sample >= count) {
            break; // after the last sample
        }
        if (sample > filled) {
            FillRows(capture.bytes.get(), state, filled, sample);
            filled = sample;
        }
        const uint32_t channel = changes.codes[i] >> 1;
        const uint8_t bit = static_cast<uint8_t>(1u << (channel % 8));
        state[channel / 8] = static_cast<uint8_t>(
            (changes.codes[i] & 1u) != 0 ? state[channel / 8] | bit : state[channel / 8] & ~bit);
        lostPulses += lastChange[channel] == sample ? 1 : 0;
        lastChange[channel] = sample;
    }
    FillRows(capture.bytes.get(), state, filled, count);
    if (changes.unknownValues != 0) {
        reading.warnings.push_back(source + ": " + std::to_string(changes.unknownValues) +
                                   " x or z levels read as 0");
    }
    if (lostPulses != 0) {
        reading.warnings.push_back(source + ": " + std::to_string(lostPulses) +
                                   " pulses shorter than a sample at " + std::to_string(rate) +
                                   " Hz are not in the samples");
    }
    return true;
}
