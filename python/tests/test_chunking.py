"""Long reads split into chunks give the frame of one call."""
import pandas as pd
import pytest

import kelbo2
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
