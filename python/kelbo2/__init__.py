"""kelbo2: process data of the OrvidAccess.Kelbo plug-in as pandas objects.

    import kelbo2
    with kelbo2.connect("Database=plant.db") as conn:
        frame = conn.history(conn.tags("Zürich/*/Temperatur"),
                             "2026-11-30T18:00", end="2026-12-01", interval="30min")

Times may be datetimes, pandas Timestamps or ISO texts; a time without a zone
is UTC.  Results carry UTC times.  Every failure raises kelbo2.Error.
"""
from ._connection import Connection, connect
from ._errors import Error, Status
from ._log import LogWarning
from ._plugin import default_plugin_dir

__all__ = ["Connection", "Error", "LogWarning", "Status", "connect", "default_plugin_dir"]
