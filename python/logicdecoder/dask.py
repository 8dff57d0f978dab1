"""Decoding many captures on a Dask cluster: one partition a file.

``decode_files(paths, slots)`` answers a lazy ``dask.dataframe.DataFrame`` whose partition
*i* holds the records of ``paths[i]``: a ``file`` column, then the columns of
``logicdecoder.decode``. It runs wherever the current ``dask.distributed`` client points
(or on Dask's local scheduler without one): every worker imports ``logicdecoder`` and reads
the files by their paths, so both must be there on each worker (the package installed, the
files on a shared file system).
"""

import os

import dask.dataframe

import logicdecoder

__all__ = ["decode_files"]


def decode_file(path, slots):
    """The records of one file as a pandas DataFrame with a leading ``file`` column."""
    return logicdecoder.decode_files([path], slots, jobs=1).to_pandas()


def decode_files(paths, slots):
    """A Dask DataFrame of the records of every file of ``paths``, decoded with the
    ``slots`` of ``logicdecoder.decode``, one partition a file in the order of ``paths``.

    Nothing is read until the frame is computed; a file that cannot be read or set up then
    raises its OSError or ValueError.
    """
    paths = [os.fsdecode(path) for path in paths]
    slots = [slots] if isinstance(slots, str) else list(slots)
    # No file gives the columns and their types, as every partition has them; the slots'
    # texts are checked on the way.
    meta = logicdecoder.decode_files([], slots, jobs=1).to_pandas()
    if not paths:
        return dask.dataframe.from_pandas(meta, npartitions=1)
    return dask.dataframe.from_map(
        decode_file,
        paths,
        args=(slots,),
        meta=meta,
        enforce_metadata=False,
        label="logicdecoder-decode",
    )
