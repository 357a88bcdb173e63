"""What the client reckons the process can get, from Linux's files (here
texts of the test's own), as the plug-in reckons it."""
import pytest

from kelbo2 import _memory

MEMINFO = "MemTotal: 24000000 kB\nMemFree: 1000 kB\nMemAvailable: 20000000 kB\n"


@pytest.mark.parametrize("files, expected", [
    ({"/proc/meminfo": MEMINFO}, 20000000 * 1024),
    ({"/proc/meminfo": "MemTotal: 24000000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 30 kB\n"}, 150 * 1024),
    # cgroup v2: the group above the process's is the lower, and its inactive
    # file pages count as free.
    ({"/proc/meminfo": MEMINFO, "/proc/self/cgroup": "0::/user.slice/job\n",
      "/proc/self/mountinfo": "30 25 0:26 / /cg2 rw,nosuid - cgroup2 cgroup2 rw\n",
      "/cg2/user.slice/job/memory.max": "max\n", "/cg2/user.slice/job/memory.current": "5000\n",
      "/cg2/user.slice/memory.max": "1048576\n", "/cg2/user.slice/memory.current": "600000\n",
      "/cg2/user.slice/memory.stat": "anon 400000\ninactive_file 100000\n"}, 1048576 - 500000),
    # In a container, whose mount shows its own group at the top.
    ({"/proc/meminfo": MEMINFO, "/proc/self/cgroup": "0::/docker/xyz/app\n",
      "/proc/self/mountinfo": "30 25 0:26 /docker/xyz /c\\040g rw - cgroup2 cgroup2 rw\n",
      "/c g/app/memory.max": "800000\n", "/c g/app/memory.current": "0\n"}, 800000),
    # cgroup v1, beside a v2 mount without the memory controller.
    ({"/proc/meminfo": MEMINFO, "/proc/self/cgroup": "4:memory:/api/abc\n0::/\n",
      "/proc/self/mountinfo": "30 25 0:26 / /unified rw - cgroup2 cgroup2 rw\n"
                              "40 36 0:36 / /cg1/memory rw - cgroup cgroup rw,memory\n",
      "/cg1/memory/api/abc/memory.limit_in_bytes": "9223372036854771712\n",
      "/cg1/memory/api/memory.limit_in_bytes": "4000000\n", "/cg1/memory/api/memory.usage_in_bytes": "1500000\n",
      "/cg1/memory/api/memory.stat": "cache 9\ntotal_inactive_file 500000\n"}, 3000000),
    ({}, _memory.NO_LIMIT),
])
def test_what_the_process_can_get_is_the_least_of_the_system_and_its_control_groups(monkeypatch, files, expected):
    monkeypatch.setattr(_memory, "_text", lambda path: files.get(path, ""))
    monkeypatch.setattr(_memory, "_limits_left", lambda: _memory.NO_LIMIT)
    assert _memory.obtainable_bytes() == expected


def test_a_read_is_told_as_refused_for_memory_only_when_its_estimate_is_the_larger(monkeypatch):
    monkeypatch.setattr(_memory, "obtainable_bytes", lambda: 10**9)
    assert _memory.read_estimate(300, 500_000) == 9_688_007_200
    assert "needs about 9,688,007,200 bytes" in _memory.refusal(9_688_007_200)
    assert "more than the 1,000,000,000 bytes this process can get now" in _memory.refusal(9_688_007_200)
    assert _memory.refusal(10**9) is None
    assert _memory.refusal(_memory.CHECKED_ABOVE) is None  # the plug-in checks nothing this small
