// Captures built in memory for the tests (TestCapture.h).
#include "TestCapture.h"

TestCapture MakeCapture(uint32_t channelCount, uint32_t sampleCount, uint32_t sampleRate) {
    TestCapture capture{};
    const uint32_t bytesPerSample = (channelCount + 7) / 8;
    capture.info = SampleBufferInfo{1, channelCount, sampleCount, bytesPerSample, 0};
    capture.settings.sampleRate = sampleRate;
    capture.bytes.assign(static_cast<size_t>(sampleCount) * bytesPerSample, 0);
    return capture;
}

void SetLevel(TestCapture& capture, uint32_t channel, uint32_t from, uint32_t to, bool level) {
    const uint32_t stride = capture.info.bytesPerSample;
    const uint8_t mask = static_cast<uint8_t>(1u << (channel % 8));
    to = to < capture.info.sampleCount ? to : capture.info.sampleCount;
    for (uint32_t sample = from; sample < to; ++sample) {
        uint8_t& byte = capture.bytes[static_cast<size_t>(sample) * stride + channel / 8];
        byte = static_cast<uint8_t>(level ? byte | mask : byte & ~mask);
    }
}

bool LevelOf(const TestCapture& capture, uint32_t channel, uint32_t sample) {
    const size_t index = static_cast<size_t>(sample) * capture.info.bytesPerSample + channel / 8;
    return ((capture.bytes[index] >> (channel % 8)) & 1u) != 0;
}

void SetRandomRuns(TestCapture& capture, uint32_t channel, uint32_t longestRun,
                   std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> run(1, longestRun);
    bool level = (random() & 1u) != 0;
    for (uint32_t s = 0; s < capture.info.sampleCount;) {
        const uint32_t length = run(random);
        SetLevel(capture, channel, s, s + length, level);
        level = !level;
        s += length;
    }
}
