"""Times and intervals in the forms pandas users give them: aware and naive
(naive is UTC), and the edges of daylight saving time in Europe/Zurich."""
import datetime
from zoneinfo import ZoneInfo

import numpy as np
import pandas as pd
import pytest

import kelbo2
from conftest import Cli
from test_reads import assert_cell, time_text

ZURICH = ZoneInfo("Europe/Zurich")
TEMPERATURE = "Zürich/Reaktor R101/Temperatur"


@pytest.mark.parametrize("start", [
    "2026-11-30T18:00:00Z",
    "2026-11-30T18:00:00",                      # naive text: UTC
    "2026-11-30 19:00:00+01:00",
    datetime.datetime(2026, 11, 30, 18),       # naive datetime: UTC
    datetime.datetime(2026, 11, 30, 19, tzinfo=ZURICH),
    datetime.datetime(2026, 11, 30, 13, tzinfo=datetime.timezone(datetime.timedelta(hours=-5))),
    pd.Timestamp("2026-11-30 19:00", tz="Europe/Zurich"),
    pd.Timestamp("2026-11-30 18:00"),           # naive Timestamp: UTC
    np.datetime64("2026-11-30T18:00:00"),
], ids=repr)
@pytest.mark.parametrize("interval", [
    "30min", "30T", "0.5h", datetime.timedelta(minutes=30), pd.Timedelta(minutes=30), pd.offsets.Minute(30),
    np.timedelta64(1800, "s"), 1800,
], ids=repr)
def test_every_form_of_a_time_and_an_interval_reads_the_same(conn, start, interval):
    frame = conn.history([TEMPERATURE], start, interval=interval, count=4)
    assert [time_text(t) for t in frame.index] == [
        "2026-11-30T18:00:00Z", "2026-11-30T18:30:00Z", "2026-11-30T19:00:00Z", "2026-11-30T19:30:00Z"]
    assert frame[TEMPERATURE].tolist() == [82.469, 85.101, 85.042, 84.941]


@pytest.mark.parametrize("end, interval, count, points", [
    ("2026-11-30T20:00:00Z", "30min", None, 5),
    ("2026-11-30T20:29:59Z", "30min", None, 5),          # the last step at or before end
    ("2026-11-30T20:00:00.5Z", "30min", None, 5),        # end is a bound: a fraction is fine
    ("2026-11-30T18:00:00Z", "30min", None, 1),
    ("2026-11-30T20:00:00Z", None, 5, 5),                # end and count space the points
    (pd.Timestamp("2026-11-30 21:00", tz="Europe/Zurich"), "1h", None, 3),
    (None, None, None, 1),
])
def test_end_interval_and_count(conn, end, interval, count, points):
    frame = conn.history([TEMPERATURE], "2026-11-30T18:00:00Z", end=end, interval=interval, count=count)
    assert len(frame) == points
    if points > 1:
        assert (frame.index[1] - frame.index[0]) == (pd.Timedelta("30min") if points == 5 else pd.Timedelta("1h"))


def dst_frame(database, start, end, interval, args):
    with kelbo2.connect(f"Database={database}") as connection:
        paths = connection.tags("**/Temperatur")
        frame = connection.history(paths, start, end=end, interval=interval)
    rows = Cli(database).rows("history", *args, *paths)
    assert [time_text(t) for t in frame.index] == [row[0] for row in rows]
    for r, row in enumerate(rows):
        for t, text in enumerate(row[1:]):
            assert_cell(frame.iat[r, t], text)
    assert frame.notna().all().all(), "the plant should have data around the change"
    return frame


def local_clock(frame):
    return [t.strftime("%H:%M%z") for t in frame.index.tz_convert("Europe/Zurich")]


def test_spring_forward_in_zurich(spring_plant):
    # 02:00 local does not exist on 2026-03-29: the clock jumps to 03:00.
    frame = dst_frame(spring_plant, pd.Timestamp("2026-03-29 01:00", tz="Europe/Zurich"),
                      datetime.datetime(2026, 3, 29, 4, 0, tzinfo=ZURICH), "30min",
                      ["--start", "2026-03-29T00:00:00Z", "--interval", "30m", "--count", "5"])
    assert local_clock(frame) == ["01:00+0100", "01:30+0100", "03:00+0200", "03:30+0200", "04:00+0200"]
    # Steps are fixed lengths of time, not of the wall clock.
    assert (np.diff(frame.index.asi8) == 1800 * 10**9).all()


def test_fall_back_in_zurich(autumn_plant):
    # 02:30 local happens twice on 2026-10-25; the offset says which.
    frame = dst_frame(autumn_plant, "2026-10-25T02:30:00+02:00", "2026-10-25T02:30:00+01:00", "30min",
                      ["--start", "2026-10-25T00:30:00Z", "--interval", "30m", "--count", "3"])
    assert local_clock(frame) == ["02:30+0200", "02:00+0100", "02:30+0100"]
    first = pd.Timestamp("2026-10-25 02:30").tz_localize("Europe/Zurich", ambiguous=True)
    second = pd.Timestamp("2026-10-25 02:30").tz_localize("Europe/Zurich", ambiguous=False)
    assert [first, second] == [frame.index[0], frame.index[2]]


@pytest.mark.parametrize("start, interval, says", [
    ("2026-11-30T18:00:00.250Z", "30min", "whole second"),
    ("1969-12-31T23:59:59Z", "30min", "outside"),
    ("2038-01-19T03:14:08Z", "30min", "outside"),
    ("not a time", "30min", "no point in time"),
    (1764525600, "30min", "datetime, Timestamp or ISO"),
    (pd.NaT, "30min", "NaT"),
    ("2026-11-30T18:00:00Z", "1M", "no fixed length"),
    ("2026-11-30T18:00:00Z", "1B", "no fixed length"),
    ("2026-11-30T18:00:00Z", "1500ms", "whole number of seconds"),
    ("2026-11-30T18:00:00Z", "-30min", "outside"),
    ("2026-11-30T18:00:00Z", "25000 days", "outside"),
    ("2026-11-30T18:00:00Z", "soon", "no interval"),
])
def test_times_and_intervals_the_plugin_cannot_carry_are_refused(conn, start, interval, says):
    with pytest.raises(kelbo2.Error) as caught:
        conn.history([TEMPERATURE], start, interval=interval, count=2)
    assert caught.value.status == kelbo2.Status.INVALID_ARGUMENT and caught.value.function is None
    assert says in caught.value.reason


@pytest.mark.parametrize("kwargs, says", [
    (dict(end="2026-11-30T17:00:00Z", interval="1h"), "before start"),
    (dict(end="2026-11-30T19:00:00Z", interval="1h", count=2), "at most two"),
    (dict(count=3), "needs an interval"),
    (dict(end="2026-11-30T19:00:00Z"), "needs an interval or a count"),
    (dict(end="2026-11-30T19:00:00Z", count=8), "not whole seconds apart"),
    (dict(end="2026-11-30T19:00:00Z", interval=0), "never reaches"),
    (dict(interval="1h", count=0), "positive whole number"),
])
def test_inconsistent_series_are_refused(conn, kwargs, says):
    with pytest.raises(kelbo2.Error) as caught:
        conn.history([TEMPERATURE], "2026-11-30T18:00:00Z", **kwargs)
    assert caught.value.status == kelbo2.Status.INVALID_ARGUMENT and says in caught.value.reason
