"""A connection of the plug-in, with its reads as pandas objects."""
import ctypes
import time
import weakref

import numpy as np
import pandas as pd

from . import _cells, _plugin, _times
from ._errors import Error, Status, refuse
from ._log import LogTail
from ._tree import Tree

# What one cell of a historical read costs in the plug-in and the module at
# once: the access library's slot and boxed value, the result cell, and this
# client's double and type byte.  A read of 100 tags x 10,000 points of the
# sample plant peaks at about 80 bytes a cell.
BYTES_PER_CELL = 100
# The memory one call of a long read may take; longer ranges are split.
DEFAULT_CHUNK_BYTES = 256 * 2**20


def connect(config, plugin=None, chunk_bytes=DEFAULT_CHUNK_BYTES):
    """Opens a connection with the configuration string `config`
    ("Database=FILE", ...).  `plugin` names the plug-in file or its folder;
    without it $KELBO2_PLUGIN, then the plug-in folder of the build this
    package belongs to.  A history read asks the plug-in for at most
    `chunk_bytes` of memory per call and splits longer ones.  Use it in a
    with statement, or call close()."""
    return Connection(config, plugin, chunk_bytes)


def _close(plugin, handle, log):
    if handle.value:
        plugin.connectionClose(handle)
        handle.value = None
        plugin.uninitialize()
    log.close()


class Connection:
    """An open connection.  Tags and nodes are named by path,
    "Area/Unit/Tag"; a '/' or '\\' inside a name is written '\\/' or '\\\\'.
    Times may be datetimes, pandas Timestamps or ISO texts; without a zone
    they are UTC.  Results carry UTC times."""

    def __init__(self, config, plugin=None, chunk_bytes=DEFAULT_CHUNK_BYTES):
        if not isinstance(config, str):
            raise refuse("the configuration is a text such as 'Database=plant.db'")
        if chunk_bytes <= 0:
            raise refuse("chunk_bytes must be positive")
        self.chunk_bytes = chunk_bytes
        self._plugin = _plugin.load(plugin)
        self._log = LogTail(config)
        self._handle = ctypes.c_void_p()
        self._tree = None
        self._plugin.initialize()
        try:
            self._call("connectionOpen", self._log.config.encode(), ctypes.byref(self._handle))
        except BaseException:
            self._plugin.uninitialize()
            self._log.close()
            raise
        self._finalizer = weakref.finalize(self, _close, self._plugin, self._handle, self._log)

    # -- life --------------------------------------------------------------

    def close(self):
        """Closes the connection; a second close does nothing."""
        self._finalizer()

    @property
    def closed(self):
        return not self._finalizer.alive

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def connection(self):
        if self.closed:
            raise refuse("the connection is closed")
        return self._handle

    # -- calls into the plug-in --------------------------------------------

    def _call(self, name, *args):
        self._log.mark()
        status = getattr(self._plugin, name)(*args)
        if status != Status.OK:
            raise Error(status, "kelbo2_" + name, self._log.reason())
        self._log.relay()

    def _local(self, name, *args):
        # Counts, children, names and texts are answered from the plug-in's
        # own copy of the tree, and the module logs nothing for them: the log
        # need not be looked at around each of the walk's many calls.
        status = getattr(self._plugin, name)(*args)
        if status != Status.OK:
            raise Error(status, "kelbo2_" + name)

    def count(self, name, handle):
        value = ctypes.c_uint()
        self._local(name, handle, ctypes.byref(value))
        return value.value

    def child(self, name, handle, index):
        value = ctypes.c_void_p()
        self._local(name, handle, index, ctypes.byref(value))
        return value.value

    def _text(self, handle):
        try:
            length = ctypes.c_uint(0)
            status = self._plugin.stringCopy(handle, None, ctypes.byref(length))
            if status not in (Status.OK, Status.BUFFER_TOO_SMALL):
                raise Error(status, "kelbo2_stringCopy")
            buffer = ctypes.create_string_buffer(max(length.value, 1))
            self._local("stringCopy", handle, buffer, ctypes.byref(length))
            return buffer.raw[:length.value].decode("utf-8", "replace")
        finally:
            self._plugin.stringFree(handle)

    def name(self, name, handle):
        text = ctypes.c_void_p()
        self._local(name, handle, ctypes.byref(text))
        return self._text(text)

    def _walk(self):
        if self._tree is None:
            self._tree = Tree(self)
        return self._tree

    def _vectors(self, count):
        return (ctypes.c_void_p * count)()

    def _free(self, vectors):
        self._plugin.helper.kelbo2conv_vectorsFree(ctypes.byref(self._plugin.helper_api), vectors, len(vectors))

    # -- the tree ----------------------------------------------------------

    def tree(self):
        """Every node and tag: path, kind ("node" or "tag"), and for nodes the
        number of child nodes and of tags."""
        self.connection
        frame = pd.DataFrame(self._walk().rows, columns=["path", "kind", "nodes", "tags"])
        return frame.astype({"nodes": "Int64", "tags": "Int64"})

    def tags(self, pattern=None):
        """The paths of the tags that `pattern` matches, in tree order: '?'
        is one character of a name, '*' any run within one name, '**' any run
        across names.  Without a pattern, every tag."""
        self.connection
        return self._walk().tag_paths(pattern)

    def identity(self):
        """The plug-in's identity text."""
        text = ctypes.c_void_p()
        self._call("getIdentity", ctypes.byref(text))
        return self._text(text)

    # -- reads -------------------------------------------------------------

    def _one_vector(self, read, n_cells=None):
        """Runs `read(vectors)` for a read that gives one vector and converts
        it; its length is n_cells, or whatever the vector says."""
        vectors = self._vectors(1)
        read(vectors)
        try:
            if n_cells is None:
                n_cells = self.count("vectorGetLength", vectors[0])
            values, types = _cells.buffers(n_cells)
            texts = _cells.convert(self._plugin, vectors, 1, n_cells, values, types, 0, 1)
        finally:
            self._free(vectors)
        return values, types, list(zip(_cells.string_positions(types), texts))

    def current(self, paths):
        """The current value of each tag: a DataFrame indexed by path with the
        value (float, str or None), its type and the time the tag was last
        updated (UTC; NaT when the module knows none)."""
        paths, tags = self._walk().tag_array(paths)
        values, types, strings = self._one_vector(lambda vectors: self._call(
            "connectionReadCurrentData", self.connection, tags, len(paths), vectors), len(paths))
        updated = []
        for tag in tags:
            when = ctypes.c_int32()
            self._call("tagGetUpdateTime", tag, ctypes.byref(when))
            updated.append(when.value)
        return pd.DataFrame({"value": _cells.objects(values, types, strings),
                             "type": [_cells.TYPE_NAMES.get(t, str(t)) for t in types.tolist()],
                             "updated": _times.utc_times(updated)},
                            index=pd.Index(paths, name="path"))

    def history(self, paths, start, end=None, interval=None, count=None, progress=False):
        """The tags at equally spaced points in time: a DataFrame with a UTC
        DatetimeIndex and one column per path.

        The points begin at `start` and step by `interval` (a timedelta, a
        pandas Timedelta or a fixed offset such as "30min"); give `end` (the
        last point is the last step at or before it) or `count`.  Without
        either, one point.  Both start and interval are whole seconds.  A
        column of float cells is float64 with NaN for nulls; a column holding
        a string cell is an object column of str, float and None.  Long reads
        go to the plug-in in chunks of at most chunk_bytes each; `progress`
        shows a progress bar over them (python3-tqdm)."""
        paths, tags = self._walk().tag_array(paths)
        first = _times.unix_seconds(start, "start", whole=True)
        step, n_points = self._series(first, end, interval, count)
        n_tags = len(paths)
        values, types = _cells.buffers((n_tags, n_points))
        strings = []
        rows_per_call = max(1, min(self.chunk_bytes // (BYTES_PER_CELL * n_tags), 2**31 - 1))
        bar = _progress(progress, n_points)
        try:
            for row in range(0, n_points, rows_per_call):
                rows = min(rows_per_call, n_points - row)
                strings += self._history_chunk(tags, first + step * row, step, rows, row, values, types)
                if bar is not None:
                    bar.update(rows)
        finally:
            if bar is not None:
                bar.close()
        index = _times.utc_index(first + step * np.arange(n_points, dtype=np.int64))
        return _frame(values, types, strings, paths, index)

    def _series(self, first, end, interval, count):
        """The step and number of points of a history request."""
        if sum(x is not None for x in (end, interval, count)) == 3:
            raise refuse("give at most two of end, interval and count")
        step = None if interval is None else _times.interval_seconds(interval)
        if count is not None and (isinstance(count, bool) or not isinstance(count, (int, np.integer)) or count < 1):
            raise refuse(f"count must be a positive whole number, not {count!r}")
        if end is None:
            count = 1 if count is None else int(count)
            if step is None and count > 1:
                raise refuse("more than one point needs an interval or an end")
            return step or 0, count
        last = _times.unix_seconds(end, "end")
        if last < first:
            raise refuse("end lies before start")
        if step == 0:
            if last != first:
                raise refuse("an interval of 0 never reaches an end after start")
            return 0, 1
        if step is not None:
            return step, (last - first) // step + 1
        if count is None:
            raise refuse("an end needs an interval or a count to space the points")
        if count == 1:
            return 0, 1
        if (last - first) % (count - 1):
            raise refuse(f"{count} points from start to end are not whole seconds apart")
        return (last - first) // (count - 1), int(count)

    def _history_chunk(self, tags, chunk_start, step, rows, row, values, types):
        if chunk_start > _times.MAX_SECONDS:
            raise refuse("the points reach past 2038-01-19T03:14:07Z, the last time the plug-in carries")
        vectors = self._vectors(rows)
        n_tags, n_points = types.shape
        self._call("connectionReadHistoricalDataEx", self.connection, tags, n_tags, chunk_start, step, rows,
                   vectors)
        try:
            texts = _cells.convert(self._plugin, vectors, rows, n_tags, values, types, 1, n_points, offset=row)
        finally:
            self._free(vectors)
        if not texts:
            return []
        observation, tag = np.nonzero(types[:, row:row + rows].T == _cells.STRING)
        return list(zip(tag.tolist(), (observation + row).tolist(), texts))

    def batches(self, node, start=None, end=None):
        """The batches active on the node between start and end (default:
        every time the plug-in carries), in the module's order: name, begin,
        end (UTC; NaT for none) and running (no end yet)."""
        handle = self._walk().node(node)
        first = 0 if start is None else _times.unix_seconds(start, "start")
        last = _times.MAX_SECONDS if end is None else _times.unix_seconds(end, "end")
        if last < first:
            raise refuse("end lies before start")
        values, types, strings = self._one_vector(lambda vectors: self._call(
            "nodeGetActiveBatches", handle, first, last, vectors))
        records = [_batch_record(text) for _, text in strings]
        if len(records) != len(values):
            raise Error(Status.ERROR, "kelbo2_nodeGetActiveBatches", "a batch cell is not a string")
        ends = np.array([r[2] for r in records], dtype=np.int64)
        return pd.DataFrame({"name": pd.Series([r[0] for r in records], dtype=object),
                             "begin": _times.utc_times([r[1] for r in records]),
                             "end": _times.utc_times(ends),
                             "running": ends == -1})

    def batch(self, name, hint, paths):
        """Each tag's value for the batch that `name` and the time `hint`
        select (None: the machine's clock now), as a Series indexed by path."""
        paths, tags = self._walk().tag_array(paths)
        encoded = _batch_name(name)
        if hint is None:
            read = lambda vectors: self._call(  # noqa: E731
                "connectionReadBatchData", self.connection, tags, len(paths), encoded, vectors)
        else:
            when = _times.unix_seconds(hint, "hint")
            read = lambda vectors: self._call(  # noqa: E731
                "connectionReadBatchDataEx", self.connection, tags, len(paths), encoded, when, vectors)
        values, types, strings = self._one_vector(read, len(paths))
        return pd.Series(_cells.column(values, types, strings), index=pd.Index(paths, name="path"), name=name)

    def discrete(self, name, hint, paths):
        """The discrete data of each tag for the batch that `name` and `hint`
        (None: now) select, long form: path, index (from 0 within each tag)
        and value, tag after tag."""
        paths, tags = self._walk().tag_array(paths)
        when = _times.unix_seconds(pd.Timestamp(int(time.time()), unit="s") if hint is None else hint, "hint")
        vectors = self._vectors(len(paths))
        self._call("connectionReadDiscreteData", self.connection, tags, len(paths), _batch_name(name), when,
                   vectors)
        try:
            lengths = [self.count("vectorGetLength", vector) for vector in vectors]
            total = sum(lengths)
            values, types = _cells.buffers(total)
            texts = []
            offset = 0
            for vector, length in zip(vectors, lengths):
                one = (ctypes.c_void_p * 1)(vector)
                texts += _cells.convert(self._plugin, one, 1, length, values, types, 0, 1, offset=offset)
                offset += length
        finally:
            self._free(vectors)
        strings = list(zip(_cells.string_positions(types), texts))
        return pd.DataFrame({"path": np.repeat(np.array(paths, dtype=object), lengths),
                             "index": np.concatenate([np.arange(n, dtype=np.int64) for n in lengths] or
                                                     [np.zeros(0, dtype=np.int64)]),
                             "value": _cells.column(values, types, strings)})


def _progress(progress, total):
    if not progress:
        return None
    try:
        from tqdm import tqdm
    except ImportError:
        raise refuse("progress=True needs tqdm (Debian: python3-tqdm)") from None
    return tqdm(total=total, unit="pt")


def _batch_name(name):
    if not isinstance(name, str):
        raise refuse("a batch name is a text")
    if "\0" in name:
        raise refuse("a batch name cannot hold a zero character")
    return name.encode()


def _batch_record(text):
    parts = text.split("\0")
    try:
        if len(parts) != 3:
            raise ValueError(text)
        return parts[0], int(parts[1]), int(parts[2])
    except ValueError:
        raise Error(Status.ERROR, "kelbo2_nodeGetActiveBatches",
                    f"a batch cell is not name, begin and end: {text!r}") from None


def _frame(values, types, strings, paths, index):
    """The history frame: a float block when no cell is a string, else the
    columns with strings as object columns."""
    if not strings:
        return pd.DataFrame(values.T, index=index, columns=paths)
    by_tag = {}
    for tag, observation, text in strings:
        by_tag.setdefault(tag, []).append((observation, text))
    columns = {t: _cells.column(values[t], types[t], by_tag.get(t, ())) for t in range(len(paths))}
    frame = pd.DataFrame(columns, index=index)
    frame.columns = paths
    return frame
