"""The Python module against logic-decode: the same records from the same set-ups, captures
wrapped around NumPy arrays, refusals as Python errors, decodes on threads."""

import gc
import threading

import numpy
import pandas
import pytest

import logicdecoder
from conftest import CAPTURE_SETUPS, CAPTURES, logic_decode_csv


def assert_same_records(frame, expected):
    """A decode's DataFrame against logic-decode's CSV of the same records."""
    assert list(frame.columns) == list(expected.columns)
    assert len(frame) == len(expected)
    for column in expected.columns:
        if column in ("start_s", "end_s"):
            # The CSV's seconds are cut to 12 decimals.
            numpy.testing.assert_allclose(frame[column], expected[column], rtol=0, atol=1e-12)
        else:
            assert list(frame[column]) == list(expected[column]), column


@pytest.mark.parametrize("name, slots", CAPTURE_SETUPS)
def test_decode_gives_logic_decodes_records(name, slots):
    records = logicdecoder.decode(CAPTURES / name, slots)
    assert len(records) > 0
    assert_same_records(records.to_pandas(), logic_decode_csv(CAPTURES / name, slots))


def test_nunchuk_transaction_as_the_issue_shows_it():
    frame = logicdecoder.decode(
        str(CAPTURES / "wii_nunchuk_init.sr"), ["I2C:SCL=SCL:SDA=SDA"]
    ).to_pandas()
    assert list(frame["type_name"]) == [
        "START", "ADDRESS_WRITE", "ACK", "DATA", "ACK", "DATA", "ACK", "STOP"]
    assert list(frame["value"]) == ["S", "52", "A", "40", "A", "00", "A", "P"]
    assert frame["start_s"][0] == pytest.approx(0.645807)
    assert set(frame["frame"]) == {1}


def test_pairs_and_texts_set_slots_up_alike():
    path = CAPTURES / "rxtx_overlapped.sr"
    texts = logicdecoder.decode(path, ["UART:2=RX:7=TX:Baudrate=115200:Datenbits=8"])
    pairs = logicdecoder.decode(
        path, [("UART", {"Daten (RX)": "RX", 7: "#5", "Baudrate": 115200, "Datenbits": 8})])
    assert_same_records(pairs.to_pandas(), texts.to_pandas())


def test_open_reads_rate_and_channel_names():
    capture = logicdecoder.open(CAPTURES / "wii_nunchuk_init.sr")
    assert capture.sample_rate == 1_000_000
    assert capture.sample_count == 2_000_000
    assert capture.channel_names[:2] == ["SCL", "SDA"]
    assert capture.samples.shape == (2_000_000, capture.bytes_per_sample)
    # A capture decodes again and again, as itself.
    first = logicdecoder.decode(capture, ["I2C"]).to_pandas()
    assert_same_records(logicdecoder.decode(capture, ["I2C"]).to_pandas(), first)


def uart_bytes(text, rate, baud):
    """A UART line (8N1, idle high) carrying `text`, a byte a sample, as bit 0."""
    bit = rate // baud
    levels = [1] * (10 * bit)
    for byte in text.encode():
        frame = [0] + [(byte >> i) & 1 for i in range(8)] + [1]
        for level in frame:
            levels += [level] * bit
    return numpy.array(levels + [1] * (10 * bit), dtype=numpy.uint8)


def test_from_numpy_wraps_the_array_without_copying_and_keeps_it():
    samples = uart_bytes("Hi!", 96_000, 9600)
    capture = logicdecoder.Capture.from_numpy(samples, 96_000, names=["TX"])
    assert numpy.shares_memory(capture.samples, samples)
    assert not capture.samples.flags.writeable
    del samples
    gc.collect()
    records = logicdecoder.decode(capture, ["UART:3=9600"])
    assert list(records.value) == ["48", "69", "21"]
    assert list(records.interpreter) == ["UART"] * 3
    assert records.notes and "TX" in records.notes[0]


@pytest.mark.parametrize("layout", ["uint8 rows", "uint16", "uint8 pairs"])
def test_from_numpy_layouts_decode_alike(layout):
    line = uart_bytes("ok", 48_000, 4800)
    # The line on channel 10: bit 1 of the second byte of each sample.
    wide = line.astype(numpy.uint16) << 9
    samples = {
        "uint8 rows": wide.view(numpy.uint8).reshape(-1, 2),
        "uint16": wide,
        "uint8 pairs": numpy.ascontiguousarray(wide.view(numpy.uint8).reshape(-1, 2)),
    }[layout]
    capture = logicdecoder.Capture.from_numpy(samples, 48_000)
    assert capture.bytes_per_sample == 2 and capture.channel_count == 16
    records = logicdecoder.decode(capture, ["UART:2=#10:3=4800"])
    assert list(records.value) == ["6F", "6B"]
    assert set(records.channel) == {10}


def test_a_capture_without_samples_or_rate_decodes_to_nothing():
    capture = logicdecoder.Capture.from_numpy(numpy.zeros((0, 1), numpy.uint8), 0)
    records = logicdecoder.decode(capture, ["Parallel:D0=1"])
    assert len(records) == 0
    frame = records.to_pandas()
    assert list(frame.columns) == list(logicdecoder.COLUMNS)
    assert frame["start"].dtype == numpy.uint32


NUMPY_REFUSALS = [
    (numpy.zeros(8, numpy.float32), 1000, None, ValueError, "unsigned integers"),
    (numpy.zeros(8, ">u2"), 1000, None, ValueError, "little-endian"),
    (numpy.zeros((2, 2, 2), numpy.uint8), 1000, None, ValueError, "shape"),
    (numpy.zeros((8, 2), numpy.uint8)[:, :1], 1000, None, ValueError, "C-contiguous"),
    (numpy.zeros((8, 0), numpy.uint8), 1000, None, ValueError, "from 1 to"),
    (numpy.zeros(8, numpy.uint8), -1, None, ValueError, "rate"),
    (numpy.zeros(8, numpy.uint8), 2.5, None, ValueError, "rate"),
    (numpy.zeros(8, numpy.uint8), 2**32, None, ValueError, "rate"),
    (numpy.zeros(8, numpy.uint8), 1000, ["A"] * 9, ValueError, "9 channel names"),
    (numpy.zeros(8, numpy.uint8), 1000, [], ValueError, "0 channel names"),
    (numpy.zeros(8, numpy.uint8), 1000, [1], TypeError, "must be str"),
    ([0, 1, 0], 1000, None, TypeError, ""),
]


@pytest.mark.parametrize("samples, rate, names, error, message", NUMPY_REFUSALS)
def test_from_numpy_refusals(samples, rate, names, error, message):
    with pytest.raises(error, match=message):
        logicdecoder.Capture.from_numpy(samples, rate, names)


SETUP_REFUSALS = [
    (["NOPE"], 'no interpreter "NOPE"'),
    (["I2C:NOPE=1"], 'no parameter "NOPE"'),
    (["I2C:SCL"], "not PARAMETER=VALUE"),
    (["I2C:SCL=CLK"], 'no channel "CLK"'),
    (["UART:Baudrate=777"], 'no choice "777"'),
    (["UART:2=TX"] * 9, "at most 8"),
    (["I2C:SCL=SDA:SDA=SDA", "I2C:SCL=SCL"], "given two values"),
    # A set-up the library refuses, with its reason.
    (["CAN:RX=SCL:Bitrate=1M"], "decoding: slot 1 CAN needs at least"),
    ([("I2C", {"NOPE": 1})], 'no parameter "NOPE"'),
]


@pytest.mark.parametrize("slots, message", SETUP_REFUSALS)
def test_setup_refusals_raise_value_error(slots, message):
    capture = logicdecoder.open(CAPTURES / "wii_nunchuk_init.sr")
    with pytest.raises(ValueError, match=message):
        logicdecoder.decode(capture, slots)


@pytest.mark.parametrize("slots", [[42], [("I2C",)], [("I2C", ["SCL"])], 7])
def test_slots_of_the_wrong_type_raise_type_error(slots):
    capture = logicdecoder.open(CAPTURES / "wii_nunchuk_init.sr")
    with pytest.raises(TypeError):
        logicdecoder.decode(capture, slots)


def test_unreadable_and_broken_files(tmp_path):
    with pytest.raises(OSError, match="no-such.sr"):
        logicdecoder.open(tmp_path / "no-such.sr")
    with pytest.raises(OSError):
        logicdecoder.open(tmp_path)
    broken = tmp_path / "broken.sr"
    broken.write_bytes((CAPTURES / "wii_nunchuk_init.sr").read_bytes()[:300])
    with pytest.raises((OSError, ValueError), match="broken.sr"):
        logicdecoder.decode(broken, ["I2C"])


def test_catalogue_and_record_type_names():
    catalogue = logicdecoder.interpreters()
    assert [entry["name"] for entry in catalogue] == [
        "Parallel", "I2C", "1-Wire", "CAN", "SPI", "UART"]
    uart = catalogue[5]
    assert uart["number"] == 6
    baud = uart["parameters"][2]
    assert (baud["name"], baud["kind"]) == ("Baudrate", "choice")
    assert baud["choices"][6] == "9600"
    assert uart["parameters"][1]["kind"] == "channel"
    names = logicdecoder.record_type_names()
    assert names[1] == "DATA" and names[5] == "ADDRESS_WRITE"


def noise(samples, seed):
    """Random levels on eight channels, each held for 1 to 40 samples."""
    random = numpy.random.default_rng(seed)
    runs = random.integers(1, 41, size=samples // 8)
    values = random.integers(0, 256, size=runs.size, dtype=numpy.uint8)
    return numpy.repeat(values, runs)[:samples].copy()


def test_decode_releases_the_gil():
    capture = logicdecoder.Capture.from_numpy(noise(40_000_000, 1), 10_000_000)
    slots = ["I2C:SCL=1:SDA=2", "SPI:2=3:3=4:4=5", "UART:2=6:3=115200"]
    started = threading.Event()

    def decode():
        started.set()
        logicdecoder.decode(capture, slots)

    thread = threading.Thread(target=decode)
    thread.start()
    started.wait()
    # With the GIL held by the decode, this loop could not run until it ended.
    turns = 0
    while thread.is_alive():
        turns += 1
    thread.join()
    assert turns > 10


def test_threads_decode_at_once_as_alone():
    captures = [logicdecoder.Capture.from_numpy(noise(2_000_000, seed), 1_000_000)
                for seed in range(4)]
    slots = ["I2C:SCL=1:SDA=2", "UART:2=3:3=57600", "Parallel:D0=4:D1=5:Takt=6"]
    alone = [logicdecoder.decode(capture, slots).to_pandas() for capture in captures]
    results = [None] * 8

    def decode(index):
        results[index] = logicdecoder.decode(captures[index % 4], slots).to_pandas()

    threads = [threading.Thread(target=decode, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for index, frame in enumerate(results):
        pandas.testing.assert_frame_equal(frame, alone[index % 4])


@pytest.mark.parametrize("jobs", [1, 3])
def test_decode_files_gives_each_files_records(jobs):
    # The UART slot is filled from the channel names RX and TX.
    slots = ["UART:3=115200"]
    names = ["rxtx_overlapped.sr", "hello_world_8o1_115200.sr"] * 3
    paths = [CAPTURES / name for name in names]
    table = logicdecoder.decode_files(paths, slots, jobs=jobs).to_pandas()
    assert list(table.columns) == ["file"] + list(logicdecoder.COLUMNS)
    parts = []
    for path in paths:
        alone = logicdecoder.decode(path, slots).to_pandas()
        assert len(alone) > 0
        parts.append(alone.assign(file=str(path))[table.columns])
    pandas.testing.assert_frame_equal(table, pandas.concat(parts, ignore_index=True))
    assert len(logicdecoder.decode_files([], slots)) == 0


@pytest.mark.parametrize("jobs", [1, 3])
def test_decode_files_raises_the_first_failure_in_order(tmp_path, jobs):
    good = CAPTURES / "rxtx_overlapped.sr"
    broken = tmp_path / "broken.sr"
    broken.write_bytes(b"PK\x03\x04 no zip")
    with pytest.raises(FileNotFoundError, match="missing.sr"):
        logicdecoder.decode_files([good, tmp_path / "missing.sr", broken], ["UART"], jobs=jobs)
    with pytest.raises(ValueError, match="broken.sr"):
        logicdecoder.decode_files([good, broken, tmp_path / "missing.sr"], ["UART"], jobs=jobs)
    with pytest.raises(ValueError, match="wii_nunchuk_init.sr: decoding: slot 1 UART"):
        logicdecoder.decode_files([good, CAPTURES / "wii_nunchuk_init.sr"], ["UART"], jobs=jobs)
    with pytest.raises(ValueError, match="jobs"):
        logicdecoder.decode_files([good], ["UART"], jobs=0)
