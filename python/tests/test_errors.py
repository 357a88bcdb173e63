"""Every failure raises kelbo2.Error with the status and the module's reason,
or where the module logged none, the plug-in's likely one."""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pytest

import kelbo2
from kelbo2._plugin import PLUGIN_FILE, default_plugin_dir, plugin_path

R101 = "Zürich/Reaktor R101"


def own_logs():
    return set(glob.glob(os.path.join(tempfile.gettempdir(), "kelbo2-*.log")))


@pytest.mark.parametrize("config, says", [
    ("Database=/nowhere/plant.db", "'/nowhere/plant.db' does not exist"),
    ("Database=/nowhere/plant.db;", "does not exist"),
    ("Database=PLANT;Colour=blue", "Unknown configuration key 'Colour'"),
    ("Database=PLANT;LogLevel=loud", "LogLevel='loud'"),
    ("", "no Database key"),
])
def test_a_failed_open_carries_the_reason_from_a_log_of_its_own(plant, config, says):
    before = own_logs()
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(config.replace("PLANT", str(plant)))
    error = caught.value
    assert (error.status, error.function) == (kelbo2.Status.ERROR, "kelbo2_connectionOpen")
    assert says in error.reason and says in str(error)
    assert own_logs() == before, "the client's own log file is left behind"


_UNPARSABLE = [
    ("postgresql://kelbo:SECRET%zz@127.0.0.1:1/db", "invalid percent-encoded token"),
    ("postgresql://kelbo@127.0.0.1:1/db?password=SECRET%zz", "invalid percent-encoded token"),
    ("{host=127.0.0.1 port=1 password=ab;cdSECRET", "has a '{' without its closing '}'"),
    ("{host=127.0.0.1 port=1 password=ab}cdSECRET}", "has text after its closing '}'"),
    ("{host=127.0.0.1 port=1 password=SECRET&TAIL", "has a '{' without its closing '}'"),
    ("{host=127.0.0.1 port=1 password=SECRET TAIL}", 'missing "=" after'),
]


@pytest.mark.parametrize("number", range(len(_UNPARSABLE)))
def test_a_failed_open_shows_no_piece_of_the_password(number):
    # Each case's own words, so that what one case taught the module's mask
    # does not hide another's.
    connection, says = _UNPARSABLE[number]
    head, tail = f"Py{number}Head", f"Py{number}Tail"
    config = "Backend=PostgreSQL;Connection=" + connection.replace("SECRET", head).replace("TAIL", tail)
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(config)
    shown = caught.value.reason + str(caught.value)
    assert head not in shown and tail not in shown, shown
    assert says in shown or "This build has no PostgreSQL backend." in shown, shown


def test_the_users_log_gets_the_lines_and_only_new_ones_are_the_reason(tmp_path):
    log = tmp_path / "module.log"
    log.write_text("2026-12-01T00:00:00.000Z Error Earlier: an old failure\n")
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(f"log={log};Database={tmp_path / 'missing.db'}")
    assert "missing.db" in caught.value.reason and "old failure" not in caught.value.reason
    assert "missing.db" in log.read_text() and log.exists()


def test_a_failed_read_leaves_the_connection_usable(conn):
    with pytest.raises(kelbo2.Error) as caught:
        conn.batch("no such batch", "2026-11-24T00:00:00Z", [R101 + "/Ausbeute"])
    assert caught.value.status == kelbo2.Status.ERROR
    assert caught.value.function == "kelbo2_connectionReadBatchDataEx"
    with pytest.raises(kelbo2.Error) as caught:
        conn.discrete("no such batch", None, [R101 + "/Ausbeute"])
    assert caught.value.function == "kelbo2_connectionReadDiscreteData"
    assert conn.current([R101 + "/Ausbeute"])["type"].tolist() == ["float"]


@pytest.mark.parametrize("call, says", [
    (lambda c: c.current([]), "at least one tag"),
    (lambda c: c.current([R101 + "/Temperatur", 7]), "a tag path is a text, not int"),
    (lambda c: c.batches(R101, "2026-11-26T00:00Z", "2026-11-25T00:00Z"), "end lies before start"),
    (lambda c: c.batch("R101-0001\0x", None, [R101 + "/Ausbeute"]), "zero character"),
    (lambda c: c.batch(17, None, [R101 + "/Ausbeute"]), "is a text"),
])
def test_requests_refused_before_the_plugin_is_asked(conn, call, says):
    with pytest.raises(kelbo2.Error) as caught:
        call(conn)
    assert (caught.value.status, caught.value.function) == (kelbo2.Status.INVALID_ARGUMENT, None)
    assert says in caught.value.reason


def test_a_closed_connection_refuses_reads(plant):
    connection = kelbo2.connect(f"Database={plant}")
    with connection:
        assert not connection.closed
    assert connection.closed
    connection.close()
    with pytest.raises(kelbo2.Error, match="closed"):
        connection.current([R101 + "/Temperatur"])


def test_the_plugin_comes_from_the_argument_then_the_environment_then_the_build(plant, monkeypatch, tmp_path):
    config = f"Database={plant}"
    monkeypatch.setenv("KELBO2_PLUGIN", str(tmp_path))
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(config)
    assert str(tmp_path) in caught.value.reason and caught.value.status == kelbo2.Status.INVALID_ARGUMENT
    with kelbo2.connect(config, plugin=default_plugin_dir()) as connection:
        assert connection.identity().startswith("Orvid Access Kelbo (")
    monkeypatch.setenv("KELBO2_PLUGIN", os.path.join(default_plugin_dir(), "OrvidAccess.Kelbo.so"))
    with kelbo2.connect(config) as connection:
        assert len(connection.tags()) == 300
    monkeypatch.delenv("KELBO2_PLUGIN")
    with kelbo2.connect(config) as connection:
        assert len(connection.tags()) == 300


def test_a_history_beyond_memory_is_an_error_before_the_plugin_is_asked(conn, monkeypatch):
    monkeypatch.setattr(conn._plugin, "connectionReadHistoricalDataEx", None)  # must not be called
    with pytest.raises(kelbo2.Error) as caught:
        conn.history([R101 + "/Druck", R101 + "/Phase"], "2026-11-24T00:00:00Z", interval=0, count=2**61)
    assert caught.value.status == kelbo2.Status.ERROR and "do not fit in memory" in caught.value.reason


def test_a_file_that_is_no_plugin_is_an_error(plant, tmp_path):
    fake = tmp_path / "OrvidAccess.Kelbo.so"
    fake.write_text("not a shared library")
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(f"Database={plant}", plugin=tmp_path)
    assert caught.value.status == kelbo2.Status.ERROR and str(fake) in caught.value.reason


def test_errors_the_module_logs_in_a_call_that_succeeds_become_warnings(conn, monkeypatch):
    # The module appends to the client's own log while the call runs, as it
    # does for a node it leaves out of the tree.
    plugin = conn._plugin
    original = plugin.connectionReadCurrentData

    def read(*args):
        with open(conn._log.path, "a") as log:
            log.write("2026-12-01T00:00:00.000Z Error Node::Node: Error: a node went missing, NodeIndex: 3\n"
                      "2026-12-01T00:00:00.000Z Verbose Reader: a line of no concern\n")
        return original(*args)

    monkeypatch.setattr(plugin, "connectionReadCurrentData", read)
    with pytest.warns(kelbo2.LogWarning) as caught:
        conn.current([R101 + "/Druck"])
    assert [str(w.message) for w in caught] == ["Error Node::Node: Error: a node went missing, NodeIndex: 3"]
    assert caught[0].filename == __file__


@pytest.mark.parametrize("call, kind, missing, closest", [
    (lambda c: c.current([R101 + "/Temperatur", R101 + "/Temperature"]), kelbo2.TagNotFound,
     [R101 + "/Temperature"], [R101 + "/Temperatur"]),
    (lambda c: c.history(["Zürich/Reaktor R10/Druck", "Nowhere/Tag"], "2026-11-30T00:00:00Z"), kelbo2.TagNotFound,
     ["Zürich/Reaktor R10/Druck", "Nowhere/Tag"], ["Zürich/Reaktor R101/Druck", "Zürich/Reaktor R102/Druck"]),
    (lambda c: c.batch("R101-0001", None, [R101]), kelbo2.TagNotFound, [R101],
     [R101 + "/Temperatur", R101 + "/Druck", R101 + "/Füllstand"]),
    (lambda c: c.batches("Zürich/Reaktor R1O1"), kelbo2.NodeNotFound, ["Zürich/Reaktor R1O1"], [R101]),
    (lambda c: c.batches(R101 + "/Temperatur"), kelbo2.NodeNotFound, [R101 + "/Temperatur"], [R101]),
])
def test_a_wrong_path_names_itself_and_the_closest_paths(conn, call, kind, missing, closest):
    with pytest.raises(KeyError) as caught:
        call(conn)
    error = caught.value
    assert isinstance(error, kind) and isinstance(error, kelbo2.Error)
    assert (error.status, error.function) == (kelbo2.Status.INVALID_ARGUMENT, None)
    assert error.paths == missing
    assert set(closest) <= set(error.suggestions[missing[0]])
    assert str(error).startswith(f"KELBO2_STATUS_INVALID_ARGUMENT: no {kind.kind} at {missing[0]!r} (")
    for path in missing + closest:
        assert repr(path) in error.reason


def test_a_plugin_without_its_module_says_why_though_nothing_is_logged(plant, tmp_path):
    # The plug-in finds the module beside itself; here it is missing.
    lone = tmp_path / "plugin"
    lone.mkdir()
    for name in os.listdir(default_plugin_dir()):
        if "Adapter" not in name:
            shutil.copy(os.path.join(default_plugin_dir(), name), lone)
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(f"Database={plant}", plugin=lone)
    error = caught.value
    assert (error.status, error.function) == (kelbo2.Status.ERROR, "kelbo2_connectionOpen")
    assert error.reason.startswith("the plug-in refused the call without a logged reason; most likely the access "
                                   "library module could not be found or loaded beside the plug-in")
    assert str(lone / PLUGIN_FILE) in error.reason


_REFUSED_READ = """
import json, resource, sys
import kelbo2
connection = kelbo2.connect(sys.argv[1], chunk_bytes=1 << 40)
paths = connection.tags()
# Room for the client's own buffer, not for the plug-in's far larger arrays.
with open("/proc/self/statm") as statm:
    mapped = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (mapped + 3 * 2**30, resource.RLIM_INFINITY))
try:
    connection.history(paths, "2026-11-24T00:00:00Z", interval="1min", count=500_000)
except kelbo2.Error as error:
    print(json.dumps([int(error.status), error.function, error.reason]))
"""


def test_a_read_the_plugin_refuses_for_memory_says_so_and_how_large_it_was(plant):
    done = subprocess.run([sys.executable, "-c", _REFUSED_READ, f"Database={plant}"], capture_output=True,
                          text=True, env=dict(os.environ, KELBO2_PLUGIN=plugin_path()), timeout=120)
    assert done.returncode == 0, done.stderr
    status, function, reason = json.loads(done.stdout)
    assert (status, function) == (kelbo2.Status.ERROR, "kelbo2_connectionReadHistoricalDataEx")
    # The estimate kelbo2.h documents: 24 bytes per tag, 176 per row, 64 per
    # cell; against what the address-space limit left, less than 3 GiB.
    found = re.fullmatch(r"the plug-in refused the read for memory: it needs about 9,688,007,200 bytes by the "
                         r"estimate the interface documents, more than the ([0-9,]+) bytes this process can get now "
                         r"\(the memory available, and the limits of the process and its control group\) "
                         r"\(300 tags x 500,000 points = 150,000,000 cells, about 8.9 GiB in the plug-in and the "
                         r"module\)", reason)
    assert found, reason
    assert int(found.group(1).replace(",", "")) < 3 * 2**30


def test_a_reason_the_module_logs_comes_before_the_likely_one(plant):
    with kelbo2.connect(f"Database={plant};MemoryLimit=1M") as limited:
        with pytest.raises(kelbo2.Error) as caught:
            limited.history(limited.tags()[:100], "2026-11-24T00:00:00Z", interval="1min", count=10000)
    assert "more than MemoryLimit=1048576 allows" in caught.value.reason
    assert "without a logged reason" not in caught.value.reason
