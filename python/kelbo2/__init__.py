"""kelbo2: process data of the OrvidAccess.Kelbo plug-in as pandas objects.

    import kelbo2
    with kelbo2.connect("Database=plant.db", tz="Europe/Zurich") as conn:
        frame = conn.history(conn.tags("Zürich/*/Temperatur"),
                             "2026-11-30 19:00", end="2026-12-01", interval="30min")

Times may be datetimes, pandas Timestamps, numpy datetime64s or ISO texts
with a zone ("2026-11-30T18:00:00Z"), or now-1d and the like.  A naive
datetime is UTC and a text without a zone is refused, unless tz= names the
zone to read them in; results carry times in that zone, else UTC.  Every
failure raises kelbo2.Error.
"""
from ._connection import Connection, connect
from ._errors import Error, NodeNotFound, Status, TagNotFound
from ._log import LogWarning
from ._plugin import default_plugin_dir

__all__ = ["Connection", "Error", "LogWarning", "NodeNotFound", "Status", "TagNotFound", "connect",
           "default_plugin_dir"]
