"""Vectors of the plug-in turned into numpy columns by the C helper."""
import ctypes

import numpy as np

from ._errors import Error, Status
from ._plugin import Texts

NULL, STRING, FLOAT = 0, 1, 2
TYPE_NAMES = {NULL: "null", STRING: "string", FLOAT: "float"}
_WRONG_LENGTH = 100  # KELBO2CONV_WRONG_LENGTH
# The values the helper gives a null and a string cell: NaNs no float has.
NULL_BITS = 0x7FF8000000000001
STRING_BITS = 0x7FF8000000000002


def buffers(shape, types=True):
    """The value array (and the type array) for `shape` cells; a size beyond
    memory is an Error like the plug-in's own."""
    try:
        return (np.empty(shape), np.empty(shape, dtype=np.uint8)) if types else np.empty(shape)
    except (MemoryError, ValueError):
        raise Error(Status.ERROR, None, f"{shape} cells do not fit in memory") from None


class Strings:
    """The string cells of a read: their flat positions in the value array
    and their texts.  Equal texts share one str, which keeps a column of a
    few phase names small."""

    def __init__(self):
        self._positions = []
        self._texts = []
        self._known = {}

    def add(self, texts, offset):
        if texts.count == 0:
            return
        count = texts.count
        lengths = np.ctypeslib.as_array(texts.lengths, shape=(count,)).astype(np.int64)
        self._positions.append(np.ctypeslib.as_array(texts.positions, shape=(count,)).astype(np.int64) + offset)
        data = ctypes.string_at(texts.bytes, texts.size) if texts.size else b""
        ends = np.cumsum(lengths)
        known = self._known
        decoded = []
        for begin, end in zip((ends - lengths).tolist(), ends.tolist()):
            raw = data[begin:end]
            text = known.get(raw)
            if text is None:
                # The module hands out UTF-8; anything else shows as U+FFFD.
                text = known[raw] = raw.decode("utf-8", "replace")
            decoded.append(text)
        self._texts.extend(decoded)

    def __len__(self):
        return len(self._texts)

    @property
    def positions(self):
        if not self._positions:
            return np.zeros(0, dtype=np.int64)
        if len(self._positions) > 1:
            self._positions = [np.concatenate(self._positions)]
        return self._positions[0]

    @property
    def texts(self):
        return self._texts


def convert(plugin, vectors, n_vectors, n_cells, values, types, vector_stride, cell_stride, offset=0,
            strings=None):
    """Runs kelbo2conv_cells over `vectors` into the float64 array `values`
    and, unless None, the uint8 array `types` (cell c of vector v at flat index
    offset + v * vector_stride + c * cell_stride), freeing each vector once
    converted.  The string cells go to `strings` (a Strings), which it
    returns."""
    strings = Strings() if strings is None else strings
    texts = Texts()
    failed = ctypes.c_char_p()
    types_address = None if types is None else types.ctypes.data + offset * types.itemsize
    status = plugin.helper.kelbo2conv_cells(
        ctypes.byref(plugin.helper_api), vectors, n_vectors, n_cells, values.ctypes.data + offset * values.itemsize,
        types_address, vector_stride, cell_stride, 1, ctypes.byref(texts), ctypes.byref(failed))
    try:
        if status == _WRONG_LENGTH:
            raise Error(Status.ERROR, failed.value.decode(), f"a result vector does not have {n_cells} cells")
        if status != Status.OK:
            raise Error(status, failed.value.decode(),
                        "the plug-in refused a call on a result vector without a logged reason")
        strings.add(texts, offset)
        return strings
    finally:
        plugin.helper.kelbo2conv_textsFree(ctypes.byref(texts))


def floats(plugin, source):
    """The doubles the client gives float cells of these values (a float32
    array): the shortest decimal that reads back as each."""
    source = np.ascontiguousarray(source, dtype=np.float32)
    target = np.empty(source.shape, dtype=np.float64)
    plugin.helper.kelbo2conv_floats(source.ctypes.data, target.ctypes.data, source.size)
    return target


def objects(values, types, strings=()):
    """Cells as an object array of float, str and None; `strings` are the
    (position, text) pairs of the string cells."""
    cells = values.astype(object)
    cells[types == NULL] = None
    for position, text in strings:
        cells[position] = text
    return cells


def object_column(values, positions, texts):
    """One column from its values alone (a null is NULL_BITS) and the string
    cells at `positions`: float, str and None."""
    cells = values.astype(object)
    cells[values.view(np.uint64) == NULL_BITS] = None
    if len(positions):
        cells[positions] = np.array(texts, dtype=object)
    return cells


def column(values, types, strings=()):
    """One column: float64 with NaN for nulls when it holds no string cell,
    else an object column of float, str and None."""
    return objects(values, types, strings) if len(strings) else values
