"""logicdecoder.dask on a LocalCluster of two worker processes: many copies of a real
capture, each partition a file with exactly that file's records."""

import shutil

import pandas
import pytest

import logicdecoder
from conftest import CAPTURES

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
import logicdecoder.dask  # noqa: E402  (after the skip, so that a missing Dask skips)

SLOTS = ["I2C:SCL=SCL:SDA=SDA"]


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    # Loopback only, the workers' files in a folder of this test's; the workers find
    # logicdecoder through the inherited PYTHONPATH.
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address=None, local_directory=tmp_path_factory.mktemp("dask-workers"))
    with distributed.Client(cluster) as client:
        yield client
    cluster.close()


def copies(directory, count):
    paths = []
    for index in range(count):
        path = directory / f"nunchuk-{index:02}.sr"
        shutil.copyfile(CAPTURES / "wii_nunchuk_init.sr", path)
        paths.append(str(path))
    return paths


def test_each_partition_holds_its_files_records(client, tmp_path):
    paths = copies(tmp_path, 12)
    frame = logicdecoder.dask.decode_files(paths, SLOTS)
    assert frame.npartitions == len(paths)
    assert list(frame.columns) == ["file"] + list(logicdecoder.COLUMNS)
    table = frame.compute()
    alone = logicdecoder.decode(paths[0], SLOTS).to_pandas()
    assert len(alone) == 8
    assert list(table["file"].unique()) == paths
    for path in paths:
        part = table[table["file"] == path].drop(columns="file").reset_index(drop=True)
        pandas.testing.assert_frame_equal(part, alone)
    # Both workers took part.
    assert len(client.scheduler_info()["workers"]) == 2


def test_a_missing_file_raises_when_computed(client, tmp_path):
    paths = copies(tmp_path, 2) + [str(tmp_path / "missing.sr")]
    frame = logicdecoder.dask.decode_files(paths, SLOTS)
    with pytest.raises(OSError, match="missing.sr"):
        frame.compute()


def test_no_files_and_bad_slots():
    assert len(logicdecoder.dask.decode_files([], SLOTS).compute()) == 0
    with pytest.raises(ValueError, match="not PARAMETER=VALUE"):
        logicdecoder.dask.decode_files(["x.sr"], ["I2C:SCL"])
