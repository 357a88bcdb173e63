"""Each read of the client against kelbo2 --csv for the same request."""
import inspect
import math
import pydoc

import numpy as np
import pandas as pd
import pytest

import kelbo2

R101 = "Zürich/Reaktor R101"


def time_text(stamp):
    if stamp is pd.NaT:
        return "-"
    return (stamp.tz_convert("UTC") if stamp.tzinfo is not None else stamp).strftime("%Y-%m-%dT%H:%M:%SZ")


def assert_cell(value, text, kind=None):
    """One cell of the client against the text kelbo2 shows for it: floats
    exactly (the client keeps the shortest decimal of the 32-bit value), a
    null as the empty text.  `kind` is kelbo2's type column where it has one."""
    if kind == "null" or (kind is None and text == "" and not isinstance(value, str)):
        assert value is None or (isinstance(value, float) and math.isnan(value)), (value, text)
    elif kind == "string" or isinstance(value, str):
        assert value == text
    else:
        assert isinstance(value, float) and value == float(text), (value, text)


def test_tree_lists_what_kelbo2_lists(conn, cli):
    frame = conn.tree()
    assert list(frame.columns) == ["path", "kind", "nodes", "tags"]
    assert str(frame["nodes"].dtype) == "Int64"
    expected = [(p, k, int(n) if n else None, int(t) if t else None) for p, k, n, t in cli.rows("tree")]
    got = [(p, k, None if pd.isna(n) else int(n), None if pd.isna(t) else int(t))
           for p, k, n, t in frame.itertuples(index=False)]
    assert got == expected
    assert frame["kind"].value_counts().to_dict() == {"tag": 300, "node": 25}


@pytest.mark.parametrize("pattern, matches", [
    ("Zürich/*/Temperatur", lambda p: len(p) == 3 and p[0] == "Zürich" and p[2] == "Temperatur"),
    ("**/Phase", lambda p: p[-1] == "Phase"),
    ("Basel/Reaktor R20?/*", lambda p: len(p) == 3 and p[0] == "Basel" and p[1][:-1] == "Reaktor R20"),
    ("*/*/*/Drehzahl", lambda p: len(p) == 4 and p[3] == "Drehzahl"),
    ("Zürich/**", lambda p: p[0] == "Zürich"),
    ("R101/Temperatur", lambda p: False),
])
def test_tags_match_patterns_over_paths(conn, pattern, matches):
    every = conn.tags()
    assert len(every) == 300
    expected = [path for path in every if matches(path.split("/"))]
    assert conn.tags(pattern) == expected


def test_current_matches_kelbo2(conn, cli):
    paths = conn.tags(R101 + "/*") + conn.tags("**/Umdrehungen")[:1]
    frame = conn.current(paths)
    assert list(frame.index) == paths and list(frame.columns) == ["value", "type", "updated"]
    assert str(frame["updated"].dtype) == "datetime64[ns, UTC]"
    rows = cli.rows("current", *paths)
    for (path, row), (tag, kind, text, updated) in zip(frame.iterrows(), rows):
        assert path == tag and row["type"] == kind
        assert_cell(row["value"], text, kind)
        assert time_text(row["updated"]) == updated
    # Integer tags such as Umdrehungen arrive as float cells: the module boxes
    # their samples as doubles.
    assert set(frame["type"]) == {"float", "string"}


HISTORY = [
    # paths, client arguments, kelbo2 arguments
    ([R101 + "/Temperatur", R101 + "/Phase", R101 + "/Ablaufventil"],
     dict(start="2026-11-30T18:00:00Z", end="2026-12-01T00:00:00Z", interval="30min"),
     ["--start", "2026-11-30T18:00:00Z", "--interval", "30m", "--count", "13"]),
    ("all", dict(start="2026-11-27T06:00:00Z", interval="7min", count=40),
     ["--start", "2026-11-27T06:00:00Z", "--interval", "7m", "--count", "40"]),
    # before the first sample, and after the last
    ([R101 + "/Druck", R101 + "/Phase"], dict(start="2026-11-23T23:00:00Z", interval="1h", count=3),
     ["--start", "2026-11-23T23:00:00Z", "--interval", "1h", "--count", "3"]),
    ([R101 + "/Druck"], dict(start="2026-12-02T00:00:00Z", interval=0, count=3),
     ["--start", "2026-12-02T00:00:00Z", "--interval", "0", "--count", "3"]),
    # one point, and the same tag twice
    ([R101 + "/Füllstand", R101 + "/Füllstand"], dict(start="2026-11-28T12:34:56Z"),
     ["--start", "2026-11-28T12:34:56Z"]),
]


@pytest.mark.parametrize("paths, request_, args", HISTORY)
def test_history_matches_kelbo2(conn, cli, paths, request_, args):
    paths = conn.tags() if paths == "all" else paths
    frame = conn.history(paths, **request_)
    rows = cli.rows("history", *args, *paths)
    assert isinstance(frame.index, pd.DatetimeIndex) and str(frame.index.tz) == "UTC"
    assert [time_text(t) for t in frame.index] == [row[0] for row in rows]
    assert list(frame.columns) == paths
    for r, row in enumerate(rows):
        for t, text in enumerate(row[1:]):
            assert_cell(frame.iat[r, t], text)


def test_history_column_types(conn):
    frame = conn.history([R101 + "/Temperatur", R101 + "/Phase", R101 + "/Ablaufventil"],
                         "2026-11-30T18:00:00Z", interval="1h", count=6)
    assert frame.dtypes.tolist() == [np.float64, object, np.float64]
    phase = frame[R101 + "/Phase"]
    assert all(isinstance(v, str) for v in phase)
    # An integer tag is a float column of its values.
    assert frame[R101 + "/Ablaufventil"].notna().all()
    # A tag without values at the points asked for (before its first sample)
    # is all NaN, not an object column of None.
    before = conn.history([R101 + "/Druck"], "2026-11-23T20:00:00Z", interval="1h", count=2)
    assert before.dtypes.tolist() == [np.float64]
    assert before[R101 + "/Druck"].isna().all()


def test_batches_match_kelbo2(conn, cli):
    frame = conn.batches(R101)
    assert list(frame.columns) == ["name", "begin", "end", "running"]
    rows = cli.rows("batches", R101)
    assert len(frame) == len(rows) == 29
    assert [(n, time_text(b), time_text(e)) for n, b, e, _ in frame.itertuples(index=False)] == \
        [tuple(row) for row in rows]
    assert frame["running"].tolist() == [row[2] == "-" for row in rows]
    assert frame["running"].sum() == 1

    window = conn.batches(R101, "2026-11-25T00:00:00Z", pd.Timestamp("2026-11-26"))
    rows = cli.rows("batches", R101, "--from", "2026-11-25T00:00:00Z", "--to", "2026-11-26T00:00:00Z")
    assert window["name"].tolist() == [row[0] for row in rows] and 0 < len(rows) < 29


def test_batch_and_discrete_match_kelbo2(conn, cli):
    paths = conn.tags(R101 + "/*")
    hint = "2026-11-24T00:31:00Z"
    series = conn.batch("R101-0001", hint, paths)
    assert series.name == "R101-0001" and list(series.index) == paths
    for value, (tag, kind, text) in zip(series, cli.rows("batch", "R101-0001", "--hint", hint, *paths)):
        assert_cell(value, text, kind)
    assert series.notna().sum() == 2

    frame = conn.discrete("R101-0001", hint, paths)
    rows = cli.rows("discrete", "R101-0001", "--hint", hint, *paths)
    assert list(frame.columns) == ["path", "index", "value"] and len(frame) == len(rows) > 100
    for (path, index, value), (tag, text_index, kind, text) in zip(frame.itertuples(index=False), rows):
        assert (path, index) == (tag, int(text_index))
        assert_cell(value, text, kind)


def test_batch_without_hint_reads_now(conn, cli):
    paths = conn.tags(R101 + "/*")
    name = conn.batches(R101).query("running")["name"].iloc[0]
    expected = cli.rows("batch", name, *paths)
    assert [None if pd.isna(v) else v for v in conn.batch(name, None, paths)] == \
        [None if kind == "null" else (float(text) if kind == "float" else text) for _, kind, text in expected]
    assert len(conn.discrete(name, None, paths)) == len(cli.rows("discrete", name, *paths))


def test_a_batch_name_holding_a_zero_character_keeps_the_list(scenario):
    # A batch cell is name, zero byte, begin, zero byte, end.
    names = ["R1\0nachts", "\0", "Ende\0", "Normal"]
    batches = [{"name": name, "begin": f"2026-11-30T0{i}:00:00Z", "end": f"2026-11-30T0{i}:30:00Z"}
               for i, name in enumerate(names[:3])] + [{"name": "Normal", "begin": "2026-11-30T05:00:00Z"}]
    with kelbo2.connect(scenario([{"name": "Werk", "batches": batches}])) as connection:
        frame = connection.batches("Werk")
    assert frame["name"].tolist() == names
    assert [time_text(t) for t in frame["begin"]] == [f"2026-11-30T0{i}:00:00Z" for i in (0, 1, 2, 5)]
    assert [time_text(t) for t in frame["end"]] == [f"2026-11-30T0{i}:30:00Z" for i in (0, 1, 2)] + ["-"]
    assert frame["running"].tolist() == [False, False, False, True]


def test_every_public_name_is_documented():
    for name in kelbo2.__all__:
        assert inspect.getdoc(getattr(kelbo2, name)), name
    public = [name for name, _ in inspect.getmembers(kelbo2.Connection) if not name.startswith("_")]
    assert {"child", "count", "name", "history", "tz", "closed", "connection"} <= set(public)
    text = pydoc.plain(pydoc.render_doc(kelbo2.Connection))
    for name in public:
        doc = inspect.getdoc(getattr(kelbo2.Connection, name))
        assert doc, f"Connection.{name} has no docstring"
        assert doc.splitlines()[0] in text, f"help(kelbo2.Connection) does not show {name}'s"
