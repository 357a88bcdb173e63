"""The access library module's log, read for the reason of a failure.

When the configuration names no log, the client gives the module a file of
its own for the connection's life; either way the lines the module appends
during a failed call become the reason of the error.  Errors and warnings
that the module logs in a call that succeeds (a node left out of the tree)
would be lost in the client's own file, so they become Python warnings."""
import os
import sys
import tempfile
import warnings

from ._config import log_target, with_log


class LogWarning(UserWarning):
    """An error or warning that the module logged in a call that succeeded."""


class LogTail:
    def __init__(self, config):
        path = log_target(config)
        self.own = path is None
        if path is None:
            handle, path = tempfile.mkstemp(prefix="kelbo2-", suffix=".log")
            os.close(handle)
            config = with_log(config, path)
        self.path = path
        self.config = config
        self._offset = 0
        self.mark()

    def mark(self):
        """Remembers where the log ends now."""
        try:
            self._offset = os.stat(self.path).st_size
        except OSError:
            self._offset = 0

    def _new_lines(self):
        """The lines appended since the last mark, without their time stamps,
        and the errors and warnings among them."""
        try:
            with open(self.path, "rb") as log:
                log.seek(self._offset)
                text = log.read().decode("utf-8", "replace")
        except OSError:
            return [], []
        lines = [line.split(" ", 1)[-1] for line in text.splitlines() if line.strip()]
        return lines, [line for line in lines if line.startswith(("Error ", "Warning "))]

    def reason(self):
        """What the module logged since the last mark: its errors and
        warnings when there are any, else every line."""
        lines, serious = self._new_lines()
        return "\n".join(serious or lines)

    def relay(self):
        """Warns of the errors and warnings logged into the client's own file
        since the last mark."""
        if not self.own:
            return
        try:
            if os.stat(self.path).st_size <= self._offset:
                return
        except OSError:
            return
        for line in self._new_lines()[1]:
            warnings.warn(line, LogWarning, stacklevel=outside_package())

    def close(self):
        if self.own:
            try:
                os.remove(self.path)
            except OSError:
                pass


def outside_package():
    """The stack level of the first caller outside this package, so that a
    warning names the user's line."""
    package = os.path.dirname(os.path.abspath(__file__))
    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.abspath(frame.f_code.co_filename).startswith(package + os.sep):
        frame, level = frame.f_back, level + 1
    return level
