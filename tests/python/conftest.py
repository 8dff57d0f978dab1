"""What the Python tests share: the real captures, logic-decode and its CSV output."""

import io
import os
import pathlib
import subprocess

import pandas
import pytest

CAPTURES = pathlib.Path(os.environ["LOGIC_DECODER_CAPTURES"])
LOGIC_DECODE = os.environ["LOGIC_DECODE"]

# Real captures and set-ups of every interpreter that reads them, by channel name and by
# position.
CAPTURE_SETUPS = [
    ("wii_nunchuk_init.sr", ["I2C:SCL=SCL:SDA=SDA"]),
    ("hello_world_8n1_9600.sr", ["UART:2=TX:3=9600"]),
    ("rxtx_overlapped.sr", ["UART:Daten (RX)=RX:Daten (TX)=TX:Baudrate=115200"]),
    ("cc1101-burst-read.sr", ["SPI"]),
    ("ds18b20.sr", ["1-Wire:Daten=#1"]),
    ("mcp2515dm-bm-125kbits_msg_222_5bytes.sr", ["CAN:RX=CAN_RX:Bitrate=125k"]),
    ("incremental_8ch_short.sr", ["Parallel", "Parallel:Darstellung=Bin"]),
]


def logic_decode_csv(path, slots):
    """logic-decode's CSV records of a capture, read as text where the CSV has text."""
    command = [LOGIC_DECODE, str(path), "--format", "csv"]
    for slot in slots:
        command += ["-P", slot]
    run = subprocess.run(command, capture_output=True, check=True)
    return pandas.read_csv(
        io.BytesIO(run.stdout),
        dtype={"value": str, "type_name": str, "interpreter": str},
        keep_default_na=False,
        na_values={"start_s": [""], "end_s": [""]},
    )


@pytest.fixture
def capture_path():
    return lambda name: CAPTURES / name
