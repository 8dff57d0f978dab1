"""Decoding logic captures with the decoder library, from Python.

A capture is read with ``open(path)`` (session files, VCD, CSV and raw dumps, as
logic-decode reads them) or wrapped around a NumPy array with ``Capture.from_numpy``.
``decode`` runs interpreters over it in slots, set up as ``logic-decode -P`` does, and
answers the records as NumPy arrays with the columns of ``logic-decode --format csv``;
``decode_files`` decodes many files on threads, and ``logicdecoder.dask.decode_files`` on
a Dask cluster.

Refusals raise ``ValueError`` (a set-up the library refuses, with its reason, or content
that is no capture) or ``OSError`` (a file that cannot be read).
"""

import os
import warnings

from . import _logicdecoder
from ._logicdecoder import Capture, interpreters, record_type_names

__all__ = [
    "COLUMNS",
    "Capture",
    "Records",
    "decode",
    "decode_files",
    "interpreters",
    "open",
    "record_type_names",
]

# The columns of a decode, in the order of logic-decode's CSV header.
COLUMNS = _logicdecoder.COLUMNS


class Records:
    """Decoded records: one NumPy array a column, all of one length.

    ``records["value"]`` or ``records.value`` gives a column, ``len(records)`` the number
    of records, ``records.columns`` the names in order and ``to_pandas()`` a DataFrame.
    ``notes`` says which channels were chosen by their names.
    """

    def __init__(self, columns, notes=()):
        self._columns = dict(columns)
        self.notes = list(notes)

    @property
    def columns(self):
        return list(self._columns)

    def __getitem__(self, name):
        return self._columns[name]

    def __getattr__(self, name):
        try:
            return self.__dict__["_columns"][name]
        except KeyError:
            raise AttributeError(name) from None

    def __len__(self):
        return len(next(iter(self._columns.values())))

    def __repr__(self):
        return f"<logicdecoder.Records: {len(self)} records>"

    def to_pandas(self):
        """The records as a pandas DataFrame with the columns in order."""
        import pandas

        return pandas.DataFrame(self._columns, columns=self.columns)


def open(path, rate=0, unit_size=0, channels=0):
    """Reads the capture at ``path`` (a str, bytes or path-like; "-" for standard input).

    The format is recognised by content: sigrok session files, VCD and CSV (also
    gzip-compressed), and raw dumps, which need ``rate`` (samples a second) and may give
    ``unit_size`` (bytes a sample) and ``channels``, as logic-decode's --rate,
    --unit-size and --channels do; ``rate`` also resamples a VCD or a CSV with times.
    Warnings of the reader (channels dropped, undefined levels read as 0) are issued as
    Python warnings. Raises OSError when the file cannot be read (FileNotFoundError when it
    is not there) and ValueError when its content is no capture the reader knows.
    """
    capture = _logicdecoder.read_capture(os.fsencode(path), rate, unit_size, channels)
    for warning in capture.warnings:
        warnings.warn(warning, stacklevel=2)
    return capture


def _slot_texts(slots):
    """The slots as the C++ side takes them: each a -P text, or (interpreter, [(name,
    value), ...]) with every name and value as text."""
    if isinstance(slots, str):
        slots = [slots]
    requests = []
    for slot in slots:
        if isinstance(slot, str):
            requests.append(slot)
            continue
        try:
            interpreter, settings = slot
        except (TypeError, ValueError):
            raise TypeError(
                "a slot is a -P text such as 'I2C:SCL=SCL:SDA=SDA' or a pair such as "
                f"('I2C', {{'SCL': 'SCL'}}), not {slot!r}"
            ) from None
        if not hasattr(settings, "items"):
            raise TypeError(f"the settings of slot {interpreter!r} are not a mapping")
        requests.append(
            (str(interpreter), [(str(name), str(value)) for name, value in settings.items()])
        )
    return requests


def decode(capture_or_path, slots):
    """Decodes a capture (or the file at a path) with the interpreters of ``slots``.

    ``slots`` lists one item a slot, in slot order: the ``-P`` text of logic-decode
    (``"I2C:SCL=SCL:SDA=SDA"``) or a pair ``("I2C", {"SCL": "SCL", "SDA": "SDA"})``, with
    logic-decode's names, numbers and channel rules; a single text is one slot. Answers the
    records as ``Records``. Raises ValueError when a slot's set-up is refused.
    """
    if isinstance(capture_or_path, Capture):
        capture = capture_or_path
    else:
        capture = open(capture_or_path)
    columns, notes = _logicdecoder.decode(capture, _slot_texts(slots))
    return Records(columns, notes)


def decode_files(paths, slots, jobs=None):
    """Decodes every file of ``paths`` with the same ``slots`` on ``jobs`` threads (all
    cores when None), one library state a thread.

    Answers one ``Records`` with a leading ``file`` column: each file's records in the
    order of ``paths``, exactly those ``decode`` gives for it alone. The first file that
    cannot be read or set up, in the order of ``paths``, raises its error (OSError or
    ValueError) with the file named.
    """
    paths = [os.fsencode(path) for path in paths]
    if jobs is None:
        jobs = os.cpu_count() or 1
    if not isinstance(jobs, int) or isinstance(jobs, bool) or jobs < 1:
        raise ValueError(f"jobs must be a whole number from 1, not {jobs!r}")
    columns, notes = _logicdecoder.decode_files(paths, _slot_texts(slots), jobs)
    return Records(columns, notes)
