"""The historical read: a request planned as calls of the plug-in, their cells
converted straight into one preallocated block, and the DataFrame made of the
block without copying it."""
import ctypes
import warnings

import numpy as np
import pandas as pd
from pandas.tseries.frequencies import to_offset

from . import _calendar, _cells, _memory, _times
from ._errors import refuse

# What one cell of a historical read costs in the plug-in and the module while
# the call runs: the access library's slot and boxed value, the result cell
# and its share of the row.  The peak of a read of the sample plant, above the
# frame, is about 60 bytes a cell.
BYTES_PER_CELL = 64
# The memory one call of a long read may take; longer ranges are split.
DEFAULT_CHUNK_BYTES = 64 * 2**20


class Plan:
    """The points of a request as calls of the plug-in: `pieces` of
    (start, step, count), `n_points` in all, and the index's frequency."""

    def __init__(self, pieces, n_points, freq):
        self.pieces, self.n_points, self.freq = pieces, n_points, freq

    def seconds(self):
        """The UTC seconds of every point."""
        parts = [start + step * np.arange(count, dtype=np.int64) for start, step, count in self.pieces]
        return np.concatenate(parts) if len(parts) > 1 else parts[0]


def _fixed(first, step, n_points):
    final = first + step * (n_points - 1)
    if final > _times.MAX_SECONDS:
        raise refuse(f"the points run to {_times.iso(final)}, past {_times.iso(_times.MAX_SECONDS)}, the last "
                     "time the plug-in carries: ask for fewer points or a shorter interval")
    freq = to_offset(pd.Timedelta(seconds=step)) if step else None
    return Plan([(first, step, n_points)], n_points, freq)


def _calendar_plan(first, interval, tz, count=None, last=None):
    points = _calendar.local_days(first, interval.days, tz, count=count, last=last)
    return Plan(_calendar.pieces(points), len(points), pd.offsets.Day(interval.days))


def plan(first, end, interval, count, tz):
    """The points from `first` (UTC seconds): by `interval`, up to `end` or
    `count` of them; or `count` points from first to end."""
    if sum(x is not None for x in (end, interval, count)) == 3:
        raise refuse("give at most two of end, interval and count")
    step = None if interval is None else _times.interval(interval)
    if count is not None and (isinstance(count, bool) or not isinstance(count, (int, np.integer)) or count < 1):
        raise refuse(f"count must be a positive whole number, not {count!r}")
    calendar = step is not None and step.days is not None and _times.has_changes(tz)
    if end is None:
        count = 1 if count is None else int(count)
        if step is None and count > 1:
            raise refuse("more than one point needs an interval or an end")
        if calendar:
            return _calendar_plan(first, step, tz, count=count)
        return _fixed(first, 0 if step is None else step.seconds, count)
    last = _times.unix_seconds(end, "end", tz)
    if last < first:
        raise refuse("end lies before start")
    if step is not None:
        if step.seconds == 0:
            if last != first:
                raise refuse("an interval of 0 never reaches an end after start")
            return _fixed(first, 0, 1)
        if calendar:
            return _calendar_plan(first, step, tz, last=last)
        return _fixed(first, step.seconds, (last - first) // step.seconds + 1)
    if count is None:
        raise refuse("an end needs an interval or a count to space the points")
    if count == 1:
        return _fixed(first, 0, 1)
    if (last - first) % (count - 1):
        raise refuse(f"{count} points from start to end are not whole seconds apart")
    return _fixed(first, (last - first) // (count - 1), int(count))


def size_text(n_bytes):
    for unit, scale in (("GiB", 2**30), ("MiB", 2**20), ("KiB", 2**10)):
        if n_bytes >= scale:
            return f"{n_bytes / scale:.1f} {unit}"
    return f"{n_bytes} bytes"


def request_text(n_tags, n_points):
    cells = n_tags * n_points
    return (f"{n_tags:,} tags x {n_points:,} points = {cells:,} cells, about "
            f"{size_text(cells * BYTES_PER_CELL)} in the plug-in and the module")


def read(calls, paths, tags, request, tz, progress=None):
    """The frame of `request` (a Plan) for the tags: the calls go to the
    plug-in in chunks of at most calls.chunk_bytes each."""
    n_tags, n_points = len(paths), request.n_points
    values = _cells.buffers((n_tags, n_points), types=False)
    strings = _cells.Strings()
    rows_per_call = max(1, min(calls.chunk_bytes // (BYTES_PER_CELL * n_tags), 2**31 - 1))
    row = 0
    for start, step, count in request.pieces:
        for done in range(0, count, rows_per_call):
            rows = min(rows_per_call, count - done)
            _chunk(calls, tags, start + step * done, step, rows, values, row, strings)
            row += rows
            if progress is not None:
                progress.update(rows)
    index = _times.index(request.seconds(), tz, freq=request.freq)
    return frame(values, strings, paths, index)


def _chunk(calls, tags, start, step, rows, values, row, strings):
    """Reads `rows` points into values[:, row:row + rows], freeing each
    vector as soon as its cells are in."""
    n_tags, n_points = values.shape
    vectors = (ctypes.c_void_p * rows)()
    calls._call("connectionReadHistoricalDataEx", calls.connection, tags, n_tags, start, step, rows, vectors,
               request=request_text(n_tags, rows), needed=_memory.read_estimate(n_tags, rows))
    try:
        _cells.convert(calls._plugin, vectors, rows, n_tags, values, None, 1, n_points, offset=row, strings=strings)
    finally:
        calls._free(vectors)


def frame(values, strings, paths, index):
    """The DataFrame of the value block (tag t in row t): the float columns
    are the block itself, moved together in place; a tag with a string cell
    becomes an object column of float, str and None."""
    n_tags, n_points = values.shape
    positions = strings.positions
    if not len(positions):
        return pd.DataFrame(values.T, index=index, columns=paths, copy=False)
    owners = positions // n_points
    order = np.argsort(owners, kind="stable")
    string_tags, begins = np.unique(owners[order], return_index=True)
    ends = np.append(begins[1:], len(order))
    texts = strings.texts
    columns = {}
    for tag, begin, end in zip(string_tags.tolist(), begins.tolist(), ends.tolist()):
        mine = order[begin:end]
        columns[tag] = _cells.object_column(values[tag], positions[mine] - tag * n_points,
                                            [texts[i] for i in mine.tolist()])
    float_tags = [t for t in range(n_tags) if t not in columns]
    for place, tag in enumerate(float_tags):
        if place != tag:
            values[place] = values[tag]
    result = pd.DataFrame(values[:len(float_tags)].T, index=index, columns=[paths[t] for t in float_tags],
                          copy=False)
    # Each object column is a block of its own; pandas joins them when it
    # needs to, and warns of it only where a user made the blocks.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", pd.errors.PerformanceWarning)
        for tag, column in columns.items():
            result.insert(tag, paths[tag], column, allow_duplicates=True)
    return result
