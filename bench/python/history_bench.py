"""The pandas client's history read against the C host's, in turns, and the
memory a read takes.

    history_bench.py HOST PLUGIN_DIR DATABASE [TAGS POINTS TURNS MEMORY_POINTS]

Both read the first TAGS tags of the tree (listing order) at POINTS minute
steps from the plant's first day.  They take turns, the C host then the
client, each in a process kept warm between turns, after one untimed turn
each; a turn of the client is history() into a DataFrame, frame building
included, as a host's turn is its whole loop.  Prints the medians of TURNS
turns and their ratio against the target of 1.2 times the host's time.

Then, in a fresh interpreter, one history read of every tag at MEMORY_POINTS
minute steps (default POINTS; past the plant's last sample the tags keep
their last values): the peak of the process's resident memory above what it
held before the read, against the frame's size.  It judges nothing, so that a loaded
machine's figure fails no run."""
import os
import statistics
import subprocess
import sys
import time

START = "2026-11-24T00:00:00Z"
START_SECONDS = 1795478400
INTERVAL = 60
TARGET = 1.2
MIB = 2**20


def _resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def memory(plugin_dir, database, points):
    """One read of every tag in this process: prints the peak growth of the
    resident memory and the frame's size in bytes."""
    import resource

    import kelbo2
    with kelbo2.connect(f"Database={database}", plugin=plugin_dir) as connection:
        paths = connection.tags()
        before = _resident_bytes()
        frame = connection.history(paths, START, interval=f"{INTERVAL}s", count=int(points))
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
        print(len(paths), int(points), before, peak, int(frame.memory_usage(deep=False).sum()),
              int(frame.memory_usage(deep=True).sum()))
    return 0


def _host(host, plugin_dir, database, tags, points):
    from kelbo2._plugin import plugin_path
    process = subprocess.Popen([host, plugin_path(plugin_dir), database, str(tags), str(points),
                                str(START_SECONDS), str(INTERVAL)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if process.stdout.readline().strip() != "ready":
        raise SystemExit(f"{host} did not start")

    def turn():
        process.stdin.write("read\n")
        process.stdin.flush()
        return float(process.stdout.readline())
    return process, turn


def _summary(name, seconds):
    return (f"  {name:<49} median {statistics.median(seconds) * 1000:8.1f} ms "
            f"(min {min(seconds) * 1000:.1f}, max {max(seconds) * 1000:.1f})")


def main(host, plugin_dir, database, tags=100, points=10000, turns=5, memory_points=None):
    import kelbo2
    tags, points, turns = int(tags), int(points), int(turns)
    memory_points = points if memory_points is None else int(memory_points)
    process, host_turn = _host(host, plugin_dir, database, tags, points)
    host_times, client_times = [], []
    with kelbo2.connect(f"Database={database}", plugin=plugin_dir) as connection:
        paths = connection.tags()[:tags]

        def client_turn():
            begin = time.perf_counter()
            frame = connection.history(paths, START, interval=f"{INTERVAL}s", count=points)
            seconds = time.perf_counter() - begin
            assert frame.shape == (points, tags)
            return seconds

        host_turn(), client_turn()
        for _ in range(turns):
            host_times.append(host_turn())
            client_times.append(client_turn())
    process.stdin.close()
    process.wait()
    ratio = statistics.median(client_times) / statistics.median(host_times)
    print(f"history of {tags} tags x {points} points ({tags * points} cells), {turns} turns each, in turn:")
    print(_summary("C host (read, cells into a float buffer, free):", host_times))
    print(_summary("kelbo2 for Python, into a DataFrame:", client_times))
    verdict = "within" if ratio <= TARGET else "beyond"
    print(f"  ratio of the medians {ratio:.2f} ({verdict} the target of at most {TARGET})")

    done = subprocess.run([sys.executable, __file__, "--memory", plugin_dir, database, str(memory_points)],
                          check=True, capture_output=True, text=True)
    n_tags, n_points, before, peak, shallow, deep = (int(x) for x in done.stdout.split())
    growth = peak - before
    print(f"memory of a history of all {n_tags} tags x {n_points} points, in a fresh interpreter:")
    print(f"  frame {shallow / MIB:.1f} MiB ({deep / MIB:.1f} MiB with its objects); resident before "
          f"{before / MIB:.0f} MiB, peak {peak / MIB:.0f} MiB: the read added {growth / MIB:.1f} MiB, "
          f"{growth / shallow:.2f} times the frame")
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--memory"]:
        sys.exit(memory(*sys.argv[2:]))
    sys.exit(main(*sys.argv[1:]))
