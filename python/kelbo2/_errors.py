"""The one exception of the client, and the plug-in's status codes."""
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
