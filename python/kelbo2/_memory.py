"""Why the plug-in refused a read that the module logged nothing for: the
estimate of a read that kelbo2.h documents, against what this process can get
now, asked from the same sources as the plug-in asks (it runs in this
process, and logs no reason for its own refusals)."""
import os
import sys

# Reads estimated at this or less are not checked by the plug-in.
CHECKED_ABOVE = 64 * 2**20
NO_LIMIT = 2**64 - 1


def read_estimate(n_tags, n_rows, discrete=False):
    """The bytes the plug-in counts for a read before it asks the module (a
    64-bit build): 24 per tag, 176 per row and 64 per cell; a discrete read
    200 per tag."""
    if discrete:
        return 200 * n_tags
    return 24 * n_tags + 176 * n_rows + 64 * n_tags * n_rows


def _text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read(1 << 20)
    except OSError:
        return ""


def _count(text):
    digits = text.strip().split(maxsplit=1)[0] if text.strip() else ""
    return int(digits) if digits.isdigit() else None


def _field(text, name):
    for line in text.splitlines():
        key, _, rest = line.partition(":" if ":" in line else " ")
        if key == name:
            return _count(rest)
    return None


def _available():
    meminfo = _text("/proc/meminfo")
    kib = _field(meminfo, "MemAvailable")
    if kib is None:
        parts = [_field(meminfo, name) for name in ("MemFree", "Buffers", "Cached")]
        if all(part is None for part in parts):
            return NO_LIMIT
        kib = sum(part or 0 for part in parts)
    return kib * 1024


def _unescaped(field):
    # mountinfo writes a blank and a few other characters as octal escapes.
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 3 < len(field) and all(c in "01234567" for c in field[i + 1:i + 4]):
            out.append(chr(int(field[i + 1:i + 4], 8)))
            i += 4
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def _group_left(directory, v2):
    limit = _count(_text(os.path.join(directory, "memory.max" if v2 else "memory.limit_in_bytes")))
    if limit is None or (not v2 and limit >= 2**62):
        return NO_LIMIT
    held = _count(_text(os.path.join(directory, "memory.current" if v2 else "memory.usage_in_bytes"))) or 0
    stat = _text(os.path.join(directory, "memory.stat"))
    inactive = (None if v2 else _field(stat, "total_inactive_file")) or _field(stat, "inactive_file") or 0
    held -= min(held, inactive)
    return max(limit - held, 0)


def _hierarchy_left(v2):
    """The least that the process's control group and each one above it
    leave, up to the top of the hierarchy's mount."""
    path = None
    for line in _text("/proc/self/cgroup").splitlines():
        number, _, rest = line.partition(":")
        controllers, _, group = rest.partition(":")
        if (number == "0" and not controllers) if v2 else "memory" in controllers.split(","):
            path = group
            break
    if path is None:
        return NO_LIMIT
    for line in _text("/proc/self/mountinfo").splitlines():
        fields = line.split(" ")
        if "-" not in fields:
            continue
        after = fields[fields.index("-") + 1:]
        if len(fields) < 5 or len(after) < 3:
            continue
        if after[0] == "cgroup2" if v2 else (after[0] == "cgroup" and "memory" in after[2].split(",")):
            root, mount = _unescaped(fields[3]), _unescaped(fields[4]).rstrip("/")
            if root != "/":
                path = path[len(root):] if path.startswith(root) else ""
            path = path.rstrip("/")
            left = NO_LIMIT
            while True:
                left = min(left, _group_left(mount + path, v2))
                if "/" not in path:
                    return left
                path = path[:path.rindex("/")]
    return NO_LIMIT


def _limits_left():
    import resource
    with_limits = [(resource.RLIMIT_AS, 0), (resource.RLIMIT_DATA, 5)]
    pages = _text("/proc/self/statm").split()
    left = NO_LIMIT
    for which, field in with_limits:
        soft = resource.getrlimit(which)[0]
        if soft == resource.RLIM_INFINITY:
            continue
        used = int(pages[field]) * resource.getpagesize() if len(pages) > 5 and pages[field].isdigit() else 0
        left = min(left, max(soft - used, 0))
    return left


def _windows():
    import ctypes

    class Status(ctypes.Structure):
        _fields_ = [("dwLength", ctypes.c_ulong), ("dwMemoryLoad", ctypes.c_ulong)] + [
            (name, ctypes.c_ulonglong) for name in ("ullTotalPhys", "ullAvailPhys", "ullTotalPageFile",
                                                    "ullAvailPageFile", "ullTotalVirtual", "ullAvailVirtual",
                                                    "ullAvailExtendedVirtual")]

    status = Status()
    status.dwLength = ctypes.sizeof(Status)
    if not ctypes.windll.kernel32.GlobalMemoryStatusEx(ctypes.byref(status)):
        return NO_LIMIT
    return min(status.ullAvailPhys, status.ullAvailVirtual)


def obtainable_bytes():
    """The most memory this process can get now, as the plug-in reckons it:
    the memory available, what its control groups leave, and what its
    address-space and data limits leave beside what it maps."""
    if sys.platform == "win32":
        return _windows()
    return min(_available(), _hierarchy_left(True), _hierarchy_left(False), _limits_left())


def refusal(needed):
    """The reason of a read of `needed` bytes by the estimate that failed
    without a logged reason, when it was a refusal for memory; else None."""
    if needed <= CHECKED_ABOVE:
        return None
    available = obtainable_bytes()
    if needed <= available:
        return None
    return (f"the plug-in refused the read for memory: it needs about {needed:,} bytes by the estimate the "
            f"interface documents, more than the {available:,} bytes this process can get now (the memory "
            f"available, and the limits of the process and its control group)")
