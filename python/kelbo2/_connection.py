"""A connection of the plug-in, with its reads as pandas objects."""
import ctypes
import time
import weakref

import numpy as np
import pandas as pd

from . import _cells, _history, _memory, _plants, _plugin, _times
from ._errors import Error, Status, refuse
from ._log import LogTail
from ._tree import Tree

DEFAULT_CHUNK_BYTES = _history.DEFAULT_CHUNK_BYTES
BYTES_PER_CELL = _history.BYTES_PER_CELL


def connect(config=None, plugin=None, chunk_bytes=DEFAULT_CHUNK_BYTES, *, plant=None, tz=None):
    """Opens a connection and returns it as a Connection.

    `config` is the configuration string ("Database=FILE", ...); without it,
    `plant="NAME"` takes the one in section [NAME] of the plants file
    (${XDG_CONFIG_HOME:-~/.config}/kelbo2/plants.conf, on Windows
    %APPDATA%\\kelbo2\\plants.conf: a line "config = ..." per section), and
    without either $KELBO2_CONFIG.  `plugin` names the plug-in file or its
    folder; without it $KELBO2_PLUGIN, then the plug-in folder of the build
    this package belongs to.  A history read asks the plug-in for at most
    `chunk_bytes` of memory per call and splits longer ones.  `tz` (a zone
    name such as "Europe/Zurich", or a tzinfo) is the connection's zone: the
    default of every read's tz=.  Use it in a with statement, or call
    close()."""
    return Connection(config, plugin, chunk_bytes, plant=plant, tz=tz)


def _close(plugin, handle, log):
    if handle.value:
        plugin.connectionClose(handle)
        handle.value = None
        plugin.uninitialize()
    log.close()


# What a call that fails with ERROR and leaves nothing in the log most likely
# ran into: the plug-in refuses these itself, by design without a log line.
_LIKELY = {
    "connectionOpen": "the access library module could not be found or loaded beside the plug-in, "
                      "or memory ran out",
    "connectionReadHistoricalDataEx": "the result does not fit in the memory this process can obtain",
    "connectionReadCurrentData": "the result does not fit in the memory this process can obtain",
    "connectionReadBatchData": "the result does not fit in the memory this process can obtain",
    "connectionReadBatchDataEx": "the result does not fit in the memory this process can obtain",
    "connectionReadDiscreteData": "the discrete data does not fit in the memory this process can obtain",
    "nodeGetActiveBatches": "the batch list does not fit in the memory this process can obtain",
}


def unlogged_reason(name, status, request=None, needed=None):
    """The reason of a failed call that the module logged nothing for;
    `needed` is a read's estimate in bytes, told with what the process can
    get when it is more."""
    memory = _memory.refusal(needed) if status == Status.ERROR and needed is not None else None
    if memory:
        text = memory
    elif status == Status.ERROR:
        text = ("the plug-in refused the call without a logged reason; most likely "
                + _LIKELY.get(name, "memory ran out"))
    elif status == Status.INVALID_ARGUMENT:
        text = "the plug-in refused the call's arguments without a logged reason"
    elif status == Status.NOT_SUPPORTED:
        text = "the plug-in does not support this call"
    else:
        text = "the plug-in failed without a logged reason"
    return f"{text} ({request})" if request else text


class Connection:
    """An open connection of the plug-in (see connect()).

    Tags and nodes are named by path, "Area/Unit/Tag"; a '/' or '\\' inside a
    name is written '\\/' or '\\\\'.  A wrong path raises TagNotFound or
    NodeNotFound (both kelbo2.Error and KeyError) with the closest paths.

    Times may be datetimes, pandas Timestamps, numpy datetime64s (UTC) or
    texts: ISO 8601 with a zone (Z, +01:00, +0100, +01) and 'T' or a space,
    or now, now-1d, now+2h.  A naive datetime is UTC, a text without a zone is
    refused, unless a zone is given: `tz` here (the connection's, from
    connect()) or tz= of a read, in which naive times are read and results are
    shown.  `chunk_bytes` is the memory one call of a history read may take.
    """

    def __init__(self, config=None, plugin=None, chunk_bytes=DEFAULT_CHUNK_BYTES, *, plant=None, tz=None):
        config = _plants.resolve(config, plant)
        if isinstance(chunk_bytes, bool) or not isinstance(chunk_bytes, (int, np.integer)) or chunk_bytes <= 0:
            raise refuse("chunk_bytes must be a positive number of bytes")
        self.chunk_bytes = int(chunk_bytes)
        self._tz = _times.zone(tz)
        self._plugin = _plugin.load(plugin)
        self._log = LogTail(config)
        self._handle = ctypes.c_void_p()
        self._tree = None
        self._plugin.initialize()
        try:
            self._call("connectionOpen", self._log.config.encode(), ctypes.byref(self._handle),
                       request=f"the module is looked for beside {self._plugin.path}")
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
        """Whether close() has run."""
        return not self._finalizer.alive

    @property
    def tz(self):
        """The connection's zone (a tzinfo), or None for UTC."""
        return self._tz

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def connection(self):
        """The plug-in's connection handle, for calls of your own through
        ctypes; an Error once the connection is closed."""
        if self.closed:
            raise refuse("the connection is closed")
        return self._handle

    def _zone(self, tz):
        return self._tz if tz is None else _times.zone(tz)

    # -- calls into the plug-in --------------------------------------------

    def _call(self, name, *args, request=None, needed=None):
        self._log.mark()
        status = getattr(self._plugin, name)(*args)
        if status != Status.OK:
            raise Error(status, "kelbo2_" + name,
                        self._log.reason() or unlogged_reason(name, status, request, needed))
        self._log.relay()

    def _local(self, name, *args):
        # Counts, children, names and texts are answered from the plug-in's
        # own copy of the tree, and the module logs nothing for them: the log
        # need not be looked at around each of the walk's many calls.
        status = getattr(self._plugin, name)(*args)
        if status != Status.OK:
            raise Error(status, "kelbo2_" + name, unlogged_reason(name, status))

    def count(self, name, handle):
        """The count that the plug-in function kelbo2_`name` gives for
        `handle` (a count function such as "nodeGetNumTags" or
        "vectorGetLength")."""
        value = ctypes.c_uint()
        self._local(name, handle, ctypes.byref(value))
        return value.value

    def child(self, name, handle, index):
        """The handle that kelbo2_`name` gives for child `index` of `handle`
        ("connectionGetNode", "nodeGetNode", "nodeGetTag")."""
        value = ctypes.c_void_p()
        self._local(name, handle, index, ctypes.byref(value))
        return value.value

    def _text(self, handle):
        try:
            length = ctypes.c_uint(0)
            status = self._plugin.stringCopy(handle, None, ctypes.byref(length))
            if status not in (Status.OK, Status.BUFFER_TOO_SMALL):
                raise Error(status, "kelbo2_stringCopy", unlogged_reason("stringCopy", status))
            buffer = ctypes.create_string_buffer(max(length.value, 1))
            self._local("stringCopy", handle, buffer, ctypes.byref(length))
            return buffer.raw[:length.value].decode("utf-8", "replace")
        finally:
            self._plugin.stringFree(handle)

    def name(self, name, handle):
        """The text of the name that kelbo2_`name` gives for `handle`
        ("nodeGetName", "tagGetName")."""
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
            strings = _cells.convert(self._plugin, vectors, 1, n_cells, values, types, 0, 1)
        finally:
            self._free(vectors)
        return values, types, list(zip(strings.positions.tolist(), strings.texts))

    def current(self, paths, tz=None):
        """The current value of each tag: a DataFrame indexed by path with the
        value (float, str or None), its type and the time the tag was last
        updated (in zone tz, else the connection's, else UTC; NaT when the
        module knows none)."""
        zone = self._zone(tz)
        paths, tags = self._walk().tag_array(paths)
        values, types, strings = self._one_vector(lambda vectors: self._call(
            "connectionReadCurrentData", self.connection, tags, len(paths), vectors,
            request=f"{len(paths):,} tags", needed=_memory.read_estimate(len(paths), 1)), len(paths))
        updated = []
        for tag in tags:
            when = ctypes.c_int32()
            self._call("tagGetUpdateTime", tag, ctypes.byref(when))
            updated.append(when.value)
        return pd.DataFrame({"value": _cells.objects(values, types, strings),
                             "type": [_cells.TYPE_NAMES.get(t, str(t)) for t in types.tolist()],
                             "updated": _times.times(updated, zone)},
                            index=pd.Index(paths, name="path"))

    def history(self, paths, start, end=None, interval=None, count=None, progress=False, tz=None):
        """The tags at points in time: a DataFrame with a DatetimeIndex
        (named "time", in zone tz, else the connection's, else UTC) and one
        column per path.

        The points begin at `start` and step by `interval`; give `end` (the
        last point is the last step at or before it) or `count`, or `end` and
        `count` for points equally spaced from start to end.  Without any,
        one point.  An interval is a number of seconds, a timedelta, pandas
        Timedelta or fixed offset, or a text: "30s", "30min" or "30m", "1h",
        "1d", "1w" (months and years have no fixed length and are refused).
        In a zone with clock changes an interval written in days or weeks
        steps in local calendar days (a day of 23 or 25 hours where the clock
        changes; the client reads each stretch between changes in calls of its
        own); any other interval is a fixed length of time.  The start and
        the interval are whole seconds, and every point lies within what the
        plug-in carries (1970 to 2038-01-19T03:14:07Z).  The index carries
        the spacing as its freq.

        A column of float cells is float64 with NaN for nulls; a column
        holding a string cell is an object column of str, float and None.
        Long reads go to the plug-in in chunks of at most chunk_bytes each;
        `progress` shows a progress bar over them (python3-tqdm)."""
        zone = self._zone(tz)
        paths, tags = self._walk().tag_array(paths)
        first = _times.unix_seconds(start, "start", zone, whole=True)
        request = _history.plan(first, end, interval, count, zone)
        bar = _progress(progress, request.n_points)
        try:
            return _history.read(self, paths, tags, request, zone, bar)
        finally:
            if bar is not None:
                bar.close()

    def batches(self, node, start=None, end=None, tz=None):
        """The batches active on the node between start and end (default:
        every time the plug-in carries), in the module's order: name, begin,
        end (in zone tz, else the connection's, else UTC; NaT for none) and
        running (no end yet)."""
        zone = self._zone(tz)
        handle = self._walk().node(node)
        first = 0 if start is None else _times.unix_seconds(start, "start", zone)
        last = _times.MAX_SECONDS if end is None else _times.unix_seconds(end, "end", zone)
        if last < first:
            raise refuse("end lies before start")
        values, types, strings = self._one_vector(lambda vectors: self._call(
            "nodeGetActiveBatches", handle, first, last, vectors))
        records = [_batch_record(text) for _, text in strings]
        if len(records) != len(values):
            raise Error(Status.ERROR, "kelbo2_nodeGetActiveBatches", "a batch cell is not a string")
        ends = np.array([r[2] for r in records], dtype=np.int64)
        return pd.DataFrame({"name": pd.Series([r[0] for r in records], dtype=object),
                             "begin": _batch_times([r[1] for r in records], zone),
                             "end": _batch_times(ends, zone),
                             "running": ends == -1})

    def batch(self, name, hint, paths, tz=None):
        """Each tag's value for the batch that `name` and the time `hint`
        select (None: the machine's clock now), as a Series indexed by path.
        A naive hint is read in zone tz, else the connection's, else UTC."""
        paths, tags = self._walk().tag_array(paths)
        encoded = _batch_name(name)
        if hint is None:
            read = lambda vectors: self._call(  # noqa: E731
                "connectionReadBatchData", self.connection, tags, len(paths), encoded, vectors,
                request=f"{len(paths):,} tags", needed=_memory.read_estimate(len(paths), 1))
        else:
            when = _times.unix_seconds(hint, "hint", self._zone(tz))
            read = lambda vectors: self._call(  # noqa: E731
                "connectionReadBatchDataEx", self.connection, tags, len(paths), encoded, when, vectors,
                request=f"{len(paths):,} tags", needed=_memory.read_estimate(len(paths), 1))
        values, types, strings = self._one_vector(read, len(paths))
        return pd.Series(_cells.column(values, types, strings), index=pd.Index(paths, name="path"), name=name)

    def discrete(self, name, hint, paths, tz=None):
        """The discrete data of each tag for the batch that `name` and `hint`
        (None: now) select, long form: path, index (from 0 within each tag)
        and value, tag after tag.  A naive hint is read in zone tz, else the
        connection's, else UTC."""
        paths, tags = self._walk().tag_array(paths)
        when = int(time.time()) if hint is None else _times.unix_seconds(hint, "hint", self._zone(tz))
        vectors = self._vectors(len(paths))
        self._call("connectionReadDiscreteData", self.connection, tags, len(paths), _batch_name(name), when,
                   vectors, request=f"{len(paths):,} tags of batch {name!r}",
                   needed=_memory.read_estimate(len(paths), len(paths), discrete=True))
        try:
            lengths = [self.count("vectorGetLength", vector) for vector in vectors]
            total = sum(lengths)
            values, types = _cells.buffers(total)
            strings = _cells.Strings()
            offset = 0
            for i, length in enumerate(lengths):
                one = (ctypes.c_void_p * 1)(vectors[i])
                _cells.convert(self._plugin, one, 1, length, values, types, 0, 1, offset=offset, strings=strings)
                vectors[i] = None  # freed by the conversion
                offset += length
        finally:
            self._free(vectors)
        pairs = list(zip(strings.positions.tolist(), strings.texts))
        return pd.DataFrame({"path": np.repeat(np.array(paths, dtype=object), lengths),
                             "index": np.concatenate([np.arange(n, dtype=np.int64) for n in lengths] or
                                                     [np.zeros(0, dtype=np.int64)]),
                             "value": _cells.column(values, types, pairs)})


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
        raise refuse("a batch name cannot hold a zero character: the plug-in takes names as C texts")
    return name.encode()


def _batch_record(text):
    """A batch cell: name, zero byte, begin, zero byte, end.  The times hold
    no zero byte, so the name is everything before the last two, zero bytes
    of its own included."""
    parts = text.rsplit("\0", 2)
    try:
        if len(parts) != 3:
            raise ValueError(text)
        return parts[0], int(parts[1]), int(parts[2])
    except ValueError:
        raise Error(Status.ERROR, "kelbo2_nodeGetActiveBatches",
                    f"a batch cell is not name, begin and end: {text!r}") from None


# The last second that pandas' nanosecond times hold.
_PANDAS_LAST_SECOND = pd.Timestamp.max.value // _times.NS


def _batch_times(seconds, tz):
    """Batch times from the list, which writes them as 64-bit seconds."""
    seconds = np.asarray(seconds, dtype=np.int64)
    beyond = (seconds > _PANDAS_LAST_SECOND) | (seconds < -_PANDAS_LAST_SECOND)
    if beyond.any():
        raise Error(Status.ERROR, "kelbo2_nodeGetActiveBatches",
                    f"a batch time of {int(seconds[beyond][0])} s lies beyond what pandas holds (1677 to 2262)")
    return _times.times(seconds, tz)
