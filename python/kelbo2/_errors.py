"""The client's exceptions, and the plug-in's status codes."""
import enum


class Status(enum.IntEnum):
    """The status every function of the plug-in answers."""

    OK = 0
    ERROR = 1
    INVALID_ARGUMENT = 2
    NOT_SUPPORTED = 3
    BUFFER_TOO_SMALL = 4


class Error(Exception):
    """A failure of the plug-in or of the request made of it.

    ``status`` is the plug-in's status (a :class:`Status`; INVALID_ARGUMENT
    also for a request the client refuses before calling the plug-in),
    ``function`` the plug-in function that failed (None when the client
    refused the request itself), and ``reason`` what the access library
    module logged while the call ran, or the client's own explanation
    ("" when there is none).
    """

    def __init__(self, status, function=None, reason=""):
        try:
            status = Status(status)
        except ValueError:
            pass
        self.status = status
        self.function = function
        self.reason = reason
        name = status.name if isinstance(status, Status) else str(status)
        text = f"{function} failed: KELBO2_STATUS_{name}" if function else f"KELBO2_STATUS_{name}"
        super().__init__(f"{text}: {reason}" if reason else text)


def refuse(reason):
    """The error for a request the client does not pass on to the plug-in."""
    return Error(Status.INVALID_ARGUMENT, None, reason)


class _NotFound(Error, KeyError):
    """A path that names nothing in the connection's tree."""

    kind = "path"

    def __init__(self, missing, suggestions, notes=None):
        self.paths = list(missing)
        self.suggestions = dict(suggestions)
        notes = notes or {}
        parts = []
        for path in self.paths:
            close = ", ".join(repr(c) for c in self.suggestions.get(path) or [])
            hint = f" ({notes[path]}: {close})" if path in notes else f" (closest: {close})" if close else ""
            parts.append(f"{path!r}{hint}")
        Error.__init__(self, Status.INVALID_ARGUMENT, None, f"no {self.kind} at " + "; ".join(parts))

    # KeyError would show the message in quotes.
    __str__ = Exception.__str__


class TagNotFound(_NotFound):
    """A tag path that names no tag: a kelbo2.Error (INVALID_ARGUMENT, refused
    before the plug-in is asked) and a KeyError.  ``paths`` are the missing
    paths, ``suggestions`` maps each to the closest existing tag paths."""

    kind = "tag"


class NodeNotFound(_NotFound):
    """A node path that names no node: a kelbo2.Error and a KeyError, like
    TagNotFound."""

    kind = "node"
