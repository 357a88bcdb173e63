"""Long reads split into chunks give the frame of one call."""
import pandas as pd
import pytest

import kelbo2
from conftest import MINUTES_FROM_SECONDS
from kelbo2._connection import BYTES_PER_CELL


@pytest.fixture
def counted_reads(conn, monkeypatch):
    """Counts the plug-in's historical reads and the points each asks for."""
    plugin = conn._plugin
    original = plugin.connectionReadHistoricalDataEx
    points = []

    def read(*args):
        points.append(args[5])
        return original(*args)

    monkeypatch.setattr(plugin, "connectionReadHistoricalDataEx", read)
    return points


@pytest.mark.parametrize("rows_per_call", [1, 7, 499, 500])
def test_chunks_give_the_frame_of_one_call(plant, conn, counted_reads, rows_per_call):
    paths = conn.tags("Zürich/Reaktor R10?/*")  # floats, strings and nulls
    request = dict(start="2026-11-29T00:00:00Z", interval="3min", count=500)
    whole = conn.history(paths, **request)
    assert counted_reads == [500]
    with kelbo2.connect(f"Database={plant}", chunk_bytes=rows_per_call * len(paths) * BYTES_PER_CELL) as small:
        del counted_reads[:]
        chunked = small.history(paths, **request)
    expected = [rows_per_call] * (500 // rows_per_call) + ([500 % rows_per_call] if 500 % rows_per_call else [])
    assert counted_reads == expected
    pd.testing.assert_frame_equal(chunked, whole)
    assert (chunked.dtypes == object).sum() == 2


def test_a_budget_below_one_row_still_reads_row_by_row(plant, counted_reads):
    with kelbo2.connect(f"Database={plant}", chunk_bytes=1) as tiny:
        paths = tiny.tags("Basel/**")
        frame = tiny.history(paths, "2026-11-30T00:00:00Z", interval="1h", count=5)
    assert counted_reads == [1] * 5
    assert frame.shape == (5, len(paths)) and frame.notna().any().any()


def test_the_default_budget_reads_a_week_of_minutes_in_one_call(conn, counted_reads):
    conn.history(conn.tags()[:100], "2026-11-24T00:00:00Z", interval="1min", count=10000)
    assert counted_reads == [10000]


def test_progress_bar_counts_every_point(conn, capsys):
    conn.history(conn.tags("Basel/**"), "2026-11-30T00:00:00Z", interval="1min", count=300, progress=True)
    bar = capsys.readouterr().err
    assert "100%" in bar and "300/300" in bar


def test_calendar_stretches_are_chunked_too(minutes):
    # A year of local days in Zurich: three stretches between clock changes,
    # each read in calls of at most five days.
    with kelbo2.connect(minutes, tz="Europe/Zurich", chunk_bytes=5 * BYTES_PER_CELL) as connection:
        plugin = connection._plugin
        original = plugin.connectionReadHistoricalDataEx
        calls = []

        def read(*args):
            calls.append(args[5])
            return original(*args)

        plugin.connectionReadHistoricalDataEx = read
        try:
            frame = connection.history(["Uhr/Minuten"], "2026-01-01", interval="1d", end="2026-12-31")
        finally:
            plugin.connectionReadHistoricalDataEx = original
    assert len(frame) == 365 and frame.index.freq == pd.offsets.Day(1)
    # Stretches of 88, 210 and 67 days (the changes of 03-29 and 10-25).
    assert calls == [5] * 17 + [3] + [5] * 42 + [5] * 13 + [2]
    assert (frame["Uhr/Minuten"] * 60 + MINUTES_FROM_SECONDS == frame.index.asi8 // 10**9).all()
    assert {t.strftime("%H:%M") for t in frame.index} == {"00:00"}
