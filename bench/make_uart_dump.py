"""Writes a raw dump (one byte a sample) for timing logic-decode's outputs and its waveform
page on big captures: UART 8N1 frames of random bytes on channel 1, in bursts of 16 frames
with one frame time of idle between bursts, SAMPLES_PER_BIT samples a bit.

    /usr/bin/python3 bench/make_uart_dump.py OUT.bin SAMPLES [SAMPLES_PER_BIT]

Decode it at 115200 baud, at a rate of 115200 x SAMPLES_PER_BIT samples a second (printed):
    logic-decode OUT.bin --rate RATE -P UART:2=1:Baudrate=115200
"""

import sys

import numpy as np

FRAME_BITS = 10
BURST = 16
IDLE_FRAMES = 1


def main():
    path = sys.argv[1]
    total = int(sys.argv[2])
    samples_per_bit = int(sys.argv[3]) if len(sys.argv) > 3 else 90
    group = (BURST + IDLE_FRAMES) * FRAME_BITS * samples_per_bit
    groups = total // group
    data = np.random.default_rng(1).integers(0, 256, size=(groups, BURST), dtype=np.uint8)
    bits = np.ones((groups, BURST + IDLE_FRAMES, FRAME_BITS), dtype=np.uint8)
    bits[:, :BURST, 0] = 0
    for bit in range(8):
        bits[:, :BURST, 1 + bit] = (data >> bit) & 1
    samples = np.ones(total, dtype=np.uint8)
    line = np.repeat(bits.reshape(-1), samples_per_bit)
    samples[: line.size] = line
    samples.tofile(path)
    print("%d frames; --rate %d" % (groups * BURST, 115200 * samples_per_bit))


if __name__ == "__main__":
    main()
