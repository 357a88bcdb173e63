"""The rows of the import benchmark, written three ways: the long CSV that
kelbo-import reads (path,time,value), and the same rows as the tables hold
them, for sqlite3's .import (tag id, milliseconds, value) and psql's \\copy
(tag id, ISO time, value).  The rows come time by time, every tag at each
time, as an export of a plant writes them.

usage: make-csv.py DIR TAGS TIMES
"""
import os
import sys

directory, tags, times = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
start_ms = 1_793_491_200_000  # 2026-11-01T00:00:00Z; all rows in one month
names = [f"Werk/Linie {t // 10}/Sensor {t:03d}" for t in range(tags)]


def iso(ms):
    seconds = ms // 1000 - 1_793_491_200
    day, rest = divmod(seconds, 86_400)
    return f"2026-11-{day + 1:02d}T{rest // 3600:02d}:{rest // 60 % 60:02d}:{rest % 60:02d}Z"


with open(os.path.join(directory, "long.csv"), "w", newline="") as long_csv, \
        open(os.path.join(directory, "sqlite.csv"), "w", newline="") as sqlite_csv, \
        open(os.path.join(directory, "postgres.csv"), "w", newline="") as postgres_csv, \
        open(os.path.join(directory, "tags.csv"), "w", newline="") as tags_csv:
    long_csv.write("path,time,value\n")
    # One sample of each tag a day before the rows: makes the tags in both
    # targets before anything is timed.
    tags_csv.write("path,time,value\n")
    for name in names:
        tags_csv.write(f"{name},2026-10-31T00:00:00Z,0\n")
    for k in range(times):
        ms = start_ms + k * 60_000
        when = iso(ms)
        for t, name in enumerate(names):
            value = f"{(t * 7 + k * 13) % 10000 / 100:.2f}"
            long_csv.write(f"{name},{when},{value}\n")
            sqlite_csv.write(f"{t + 1},{ms},{value}\n")
            postgres_csv.write(f"{t + 1},{when},{value}\n")
