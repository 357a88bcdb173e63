"""The pandas client's history read against the C host's, side by side.

    history_bench.py HOST PLUGIN_DIR DATABASE [TAGS POINTS REPEATS]

Both read the first TAGS tags of the tree (listing order) at POINTS minute
steps from the plant's first day; the best of REPEATS runs of each counts.
Prints both times and their ratio; exits 1 when the client takes more than
1.5 times the host's time."""
import subprocess
import sys
import time

import kelbo2
from kelbo2._plugin import plugin_path

START = "2026-11-24T00:00:00Z"
START_SECONDS = 1795478400
INTERVAL = 60
TARGET = 1.5


def main(host, plugin_dir, database, tags=100, points=10000, repeats=5):
    tags, points, repeats = int(tags), int(points), int(repeats)
    done = subprocess.run([host, plugin_path(plugin_dir), database, str(tags), str(points), str(START_SECONDS),
                           str(INTERVAL), str(repeats)], check=True, capture_output=True, text=True)
    host_seconds = float(dict(line.split() for line in done.stdout.splitlines())["host_seconds"])
    with kelbo2.connect(f"Database={database}", plugin=plugin_dir) as connection:
        paths = connection.tags()[:tags]
        best = float("inf")
        for _ in range(repeats):
            begin = time.perf_counter()
            frame = connection.history(paths, START, interval=f"{INTERVAL}s", count=points)
            best = min(best, time.perf_counter() - begin)
    assert frame.shape == (points, tags)
    ratio = best / host_seconds
    print(f"history of {tags} tags x {points} points ({tags * points} cells), best of {repeats}:")
    print(f"  C host (read, cells into a float buffer, free): {host_seconds * 1000:8.1f} ms")
    print(f"  kelbo2 for Python, into a DataFrame:             {best * 1000:8.1f} ms")
    print(f"  ratio {ratio:.2f} (target: at most {TARGET})")
    return 0 if ratio <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
