"""Loading the plug-in file and the conversion helper that lies beside this
package, and the C signatures of the plug-in functions the client calls."""
import ctypes
import os
import sys

from ._errors import Error, Status, refuse

PLUGIN_FILE = "OrvidAccess.Kelbo.dll" if sys.platform == "win32" else "OrvidAccess.Kelbo.so"
HELPER_FILE = "_kelbo2conv.dll" if sys.platform == "win32" else "_kelbo2conv.so"

_handle = ctypes.c_void_p
_handles = ctypes.POINTER(ctypes.c_void_p)
_long = ctypes.c_int32
_uint = ctypes.c_uint
_text = ctypes.c_char_p

# name: argument types.  Every function answers a status (an int).
_SIGNATURES = {
    "initialize": (),
    "uninitialize": (),
    "getIdentity": (_handles,),
    "connectionOpen": (_text, _handles),
    "connectionClose": (_handle,),
    "connectionGetNumNodes": (_handle, ctypes.POINTER(_uint)),
    "connectionGetNode": (_handle, _uint, _handles),
    "connectionGetCurrentTime": (_handle, ctypes.POINTER(_long)),
    "connectionReadCurrentData": (_handle, _handles, _uint, _handles),
    "connectionReadHistoricalData": (_handle, _handles, _uint, _long, _handles),
    "connectionReadHistoricalDataEx": (_handle, _handles, _uint, _long, _long, _uint, _handles),
    "connectionReadBatchData": (_handle, _handles, _uint, _text, _handles),
    "connectionReadBatchDataEx": (_handle, _handles, _uint, _text, _long, _handles),
    "connectionReadDiscreteData": (_handle, _handles, _uint, _text, _long, _handles),
    "nodeGetName": (_handle, _handles),
    "nodeGetNumNodes": (_handle, ctypes.POINTER(_uint)),
    "nodeGetNode": (_handle, _uint, _handles),
    "nodeGetNumTags": (_handle, ctypes.POINTER(_uint)),
    "nodeGetTag": (_handle, _uint, _handles),
    "nodeGetActiveBatches": (_handle, _long, _long, _handles),
    "nodeGetBatchTimes": (_handle, _text, _long, ctypes.POINTER(_long), ctypes.POINTER(_long)),
    "tagGetName": (_handle, _handles),
    "tagGetUpdateTime": (_handle, ctypes.POINTER(_long)),
    "vectorGetLength": (_handle, ctypes.POINTER(_uint)),
    "vectorGetType": (_handle, _uint, ctypes.POINTER(ctypes.c_int)),
    "vectorGetFloat": (_handle, _uint, ctypes.POINTER(ctypes.c_float)),
    "vectorGetString": (_handle, _uint, _handles),
    "vectorFree": (_handle,),
    "stringCopy": (_handle, ctypes.c_char_p, ctypes.POINTER(_uint)),
    "stringFree": (_handle,),
}

# The plug-in functions the helper calls, in the order of kelbo2conv_api.
_HELPER_API = ("vectorGetLength", "vectorGetType", "vectorGetFloat", "vectorGetString", "stringCopy",
               "stringFree", "vectorFree")


class Texts(ctypes.Structure):
    """kelbo2conv_texts: the bytes of the string cells, their lengths and their cells' positions."""

    _fields_ = [("bytes", ctypes.c_void_p), ("size", ctypes.c_size_t), ("capacity", ctypes.c_size_t),
                ("lengths", ctypes.POINTER(_uint)), ("positions", ctypes.POINTER(ctypes.c_ssize_t)),
                ("count", ctypes.c_size_t), ("countCapacity", ctypes.c_size_t)]


class _HelperApi(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in _HELPER_API]


def default_plugin_dir():
    """The plug-in folder that the build or installation laid out for this
    package."""
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        from ._layout import PLUGIN_DIR
    except ImportError:
        return None
    return os.path.normpath(os.path.join(here, PLUGIN_DIR))


def plugin_path(plugin=None):
    """The plug-in file to load: `plugin`, else $KELBO2_PLUGIN, else the
    plug-in folder of the build or installation this package belongs to.
    Each may name the file or its folder."""
    given = plugin or os.environ.get("KELBO2_PLUGIN")
    where = given or default_plugin_dir()
    if not where:
        raise refuse("no plug-in: pass plugin=, or set KELBO2_PLUGIN to the plug-in file or its folder")
    where = os.path.abspath(os.fspath(where))
    path = os.path.join(where, PLUGIN_FILE) if not given or os.path.isdir(where) else where
    if not os.path.isfile(path):
        # The folder this package came with, which a copied package has not
        # beside it.
        beside = "" if given else (
            ", where this package looks for the plug-in folder it came with: pass plugin=, or set "
            "KELBO2_PLUGIN to the plug-in file or its folder")
        raise refuse(f"the plug-in file {path} does not exist{beside}")
    return path


class Plugin:
    """One loaded plug-in file, with the helper bound to its functions."""

    def __init__(self, path):
        self.path = path
        # Loading by full path keeps the loader from searching; the plug-in
        # finds the module beside itself.
        self._library = _load_library(path)
        for name, argtypes in _SIGNATURES.items():
            function = getattr(self._library, "kelbo2_" + name)
            function.argtypes = argtypes
            function.restype = ctypes.c_int
            setattr(self, name, function)
        self.helper = _load_helper()
        self.helper_api = _HelperApi(*[ctypes.cast(getattr(self, name), ctypes.c_void_p).value
                                       for name in _HELPER_API])


def _load_library(path):
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise Error(Status.ERROR, None, f"cannot load {path}: {error}") from None


def _load_helper():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), HELPER_FILE)
    if not os.path.isfile(path):
        raise refuse(f"the conversion helper {path} is missing: use the package as the build lays it out")
    helper = _load_library(path)
    helper.kelbo2conv_cells.argtypes = (ctypes.c_void_p, _handles, ctypes.c_size_t, _uint, ctypes.c_void_p,
                                        ctypes.c_void_p, ctypes.c_ssize_t, ctypes.c_ssize_t, ctypes.c_int,
                                        ctypes.POINTER(Texts), ctypes.POINTER(ctypes.c_char_p))
    helper.kelbo2conv_cells.restype = ctypes.c_int
    helper.kelbo2conv_textsFree.argtypes = (ctypes.POINTER(Texts),)
    helper.kelbo2conv_textsFree.restype = None
    helper.kelbo2conv_vectorsFree.argtypes = (ctypes.c_void_p, _handles, ctypes.c_size_t)
    helper.kelbo2conv_vectorsFree.restype = None
    helper.kelbo2conv_floats.argtypes = (ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
    helper.kelbo2conv_floats.restype = None
    return helper


_loaded = {}


def load(plugin=None):
    """The plug-in for `plugin` (see plugin_path), loaded once per file."""
    path = plugin_path(plugin)
    key = os.path.normcase(os.path.realpath(path))
    if key not in _loaded:
        _loaded[key] = Plugin(path)
    return _loaded[key]
