"""The access library module's log, read for the reason of a failure.

When the configuration names no log, the client gives the module a file of
its own for the connection's life; either way the lines the module appends
during a failed call become the reason of the error."""
import os
import tempfile


def log_target(config):
    """The value of the configuration's Log key, or None when it has none
    (keys are case-insensitive, entries separated by ';')."""
    for entry in config.split(";"):
        key, equals, value = entry.partition("=")
        if equals and key.strip().lower() == "log":
            return value.strip()
    return None


class LogTail:
    def __init__(self, config):
        path = log_target(config)
        self.own = path is None
        if path is None:
            handle, path = tempfile.mkstemp(prefix="kelbo2-", suffix=".log")
            os.close(handle)
            separator = "" if not config.strip() or config.rstrip().endswith(";") else ";"
            config = config + separator + "Log=" + path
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

    def reason(self):
        """The lines appended since the last mark, without their time stamps;
        only the errors and warnings among them when there are any."""
        try:
            with open(self.path, "rb") as log:
                log.seek(self._offset)
                text = log.read().decode("utf-8", "replace")
        except OSError:
            return ""
        lines = [line.split(" ", 1)[-1] for line in text.splitlines() if line.strip()]
        serious = [line for line in lines if line.startswith(("Error ", "Warning "))]
        return "\n".join(serious or lines)

    def close(self):
        if self.own:
            try:
                os.remove(self.path)
            except OSError:
                pass
