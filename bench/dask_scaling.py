"""Files a second of logicdecoder.dask.decode_files on a LocalCluster of 1, 2, 4 and 8
worker processes (one thread each), over copies of one capture.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/dask_scaling.py \
        CAPTURE SLOT [COPIES] [ROUNDS]

    e.g. tests/captures/mcp2515dm-bm-125kbits_msg_222_5bytes.sr CAN:RX=CAN_RX 64 3

Each round computes the whole frame once; the median of the rounds is printed with the
records, which must be the same for every worker count. The cluster is started before the
rounds and listens on loopback only.
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

import distributed

import logicdecoder.dask


def time_workers(paths, slots, workers, rounds, folder):
    cluster = distributed.LocalCluster(
        n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address=None, local_directory=os.path.join(folder, f"workers-{workers}"))
    seconds = []
    records = None
    with distributed.Client(cluster):
        # A first round lets every worker import the module before the timed ones.
        logicdecoder.dask.decode_files(paths[:workers], slots).compute()
        for _ in range(rounds):
            begin = time.perf_counter()
            frame = logicdecoder.dask.decode_files(paths, slots).compute()
            seconds.append(time.perf_counter() - begin)
            records = len(frame)
    cluster.close()
    return statistics.median(seconds), records


def main():
    capture, slot = sys.argv[1], sys.argv[2]
    copies = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    folder = tempfile.mkdtemp(prefix="dask-scaling-")
    try:
        paths = []
        for index in range(copies):
            path = os.path.join(folder, f"copy-{index:03}{os.path.splitext(capture)[1]}")
            shutil.copyfile(capture, path)
            paths.append(path)
        print(f"{copies} copies of {capture}, -P {slot}, median of {rounds} rounds")
        base = None
        for workers in (1, 2, 4, 8):
            seconds, records = time_workers(paths, [slot], workers, rounds, folder)
            base = base or seconds
            print(f"{workers} workers: {seconds:7.3f} s  {copies / seconds:7.1f} files/s  "
                  f"{base / seconds:4.2f}x  {records} records")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
