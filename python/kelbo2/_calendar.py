"""Points in local calendar days, and the equally spaced pieces the plug-in
reads them in.

An interval of whole days (or weeks) in a zone whose clock changes steps in
local days: the points keep the start's wall-clock time, so a day is 23 or 25
hours long where the clock changes.  A wall-clock time that the clock skips on
a day is taken as if the clock had not changed yet (Python's fold=0: a
midnight skipped to 01:00 becomes 01:00; a day skipped whole, as Samoa's
2011-12-30, has no point), one shown twice is the first.  The
plug-in reads equally spaced points in UTC only, so such a series goes to it
as runs of equal steps, split where the zone's offset changes."""
import datetime

import numpy as np

from ._errors import refuse
from ._times import MAX_SECONDS, iso

_UTC = datetime.timezone.utc
_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=_UTC)
_SECOND = datetime.timedelta(seconds=1)


def local_days(start, days, tz, count=None, last=None):
    """The UTC seconds of the points start, start + `days` local days, ...:
    `count` of them, or those up to `last` (UTC seconds)."""
    wall = datetime.datetime.fromtimestamp(start, tz).replace(tzinfo=None)
    points = [start]
    step = datetime.timedelta(days=days)
    local = wall
    while count is None or len(points) < count:
        local += step
        point = (local.replace(tzinfo=tz) - _EPOCH) // _SECOND
        if last is not None and point > last:
            break
        if point > MAX_SECONDS:
            raise refuse(f"the points run past {iso(MAX_SECONDS)}, the last time the plug-in carries "
                         f"(point {len(points) + 1} is {iso(point)}): ask for fewer points")
        if point > points[-1]:  # a day the zone skips lands on the next one
            points.append(point)
    return np.array(points, dtype=np.int64)


def pieces(points):
    """`points` (ascending UTC seconds) as runs of equal steps: a list of
    (start, step, count), each one call of the plug-in."""
    points = np.asarray(points, dtype=np.int64)
    if len(points) < 2:
        return [(int(points[0]), 0, 1)] if len(points) else []
    steps = np.diff(points)
    # A run ends before the first step that differs from its own first step.
    changes = np.flatnonzero(steps[1:] != steps[:-1]) + 1
    runs = []
    begin = 0
    for change in changes.tolist():
        if change <= begin:
            continue  # this step starts the run after the one that just ended
        runs.append((begin, change))
        begin = change + 1
    runs.append((begin, len(points) - 1))
    result = []
    for first, final in runs:
        if first > final:
            continue
        if first == final:
            result.append((int(points[first]), 0, 1))
        else:
            result.append((int(points[first]), int(steps[first]), final - first + 1))
    return result
