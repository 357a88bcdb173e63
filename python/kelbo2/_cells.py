"""Vectors of the plug-in turned into numpy columns by the C helper."""
import ctypes

import numpy as np

from ._errors import Error, Status
from ._plugin import Texts

NULL, STRING, FLOAT = 0, 1, 2
TYPE_NAMES = {NULL: "null", STRING: "string", FLOAT: "float"}
_WRONG_LENGTH = 100  # KELBO2CONV_WRONG_LENGTH


def buffers(shape):
    """The value and type arrays for `shape` cells; a size beyond memory is
    an Error like the plug-in's own."""
    try:
        return np.empty(shape), np.empty(shape, dtype=np.uint8)
    except (MemoryError, ValueError):
        raise Error(Status.ERROR, None, f"{shape} cells do not fit in memory") from None


def convert(plugin, vectors, n_vectors, n_cells, values, types, vector_stride, cell_stride, offset=0):
    """Runs kelbo2conv_cells over `vectors` into the float64 array `values`
    and the uint8 array `types` (cell c of vector v at flat index
    offset + v * vector_stride + c * cell_stride) and returns the texts of the
    string cells in the order v, then c."""
    texts = Texts()
    failed = ctypes.c_char_p()
    status = plugin.helper.kelbo2conv_cells(
        ctypes.byref(plugin.helper_api), vectors, n_vectors, n_cells,
        values.ctypes.data + offset * values.itemsize, types.ctypes.data + offset * types.itemsize,
        vector_stride, cell_stride, ctypes.byref(texts), ctypes.byref(failed))
    try:
        if status == _WRONG_LENGTH:
            raise Error(Status.ERROR, failed.value.decode(), f"a result vector does not have {n_cells} cells")
        if status != Status.OK:
            raise Error(status, failed.value.decode())
        return _decode(texts)
    finally:
        plugin.helper.kelbo2conv_textsFree(ctypes.byref(texts))


def _decode(texts):
    if texts.count == 0:
        return []
    data = ctypes.string_at(texts.bytes, texts.size) if texts.size else b""
    ends = np.cumsum(np.ctypeslib.as_array(texts.lengths, shape=(texts.count,)), dtype=np.int64)
    starts = ends - np.ctypeslib.as_array(texts.lengths, shape=(texts.count,))
    # The module hands out UTF-8; anything else shows as U+FFFD, not as an error.
    return [data[a:b].decode("utf-8", "replace") for a, b in zip(starts.tolist(), ends.tolist())]


def objects(values, types, strings):
    """Cells as an object array of float, str and None; `strings` are the
    (position, text) pairs of the string cells."""
    cells = values.astype(object)
    cells[types == NULL] = None
    for position, text in strings:
        cells[position] = text
    return cells


def column(values, types, strings=()):
    """One column: float64 with NaN for nulls when it holds no string cell,
    else an object column of float, str and None."""
    return objects(values, types, strings) if len(strings) else values


def string_positions(types):
    """The flat positions of the string cells of `types`, in C order."""
    return np.flatnonzero(types == STRING).tolist()
