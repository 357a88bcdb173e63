"""Times and intervals in the forms people write them: ISO texts with a zone,
now and now-1d, datetimes and Timestamps (naive is UTC), numpy datetime64s,
zones given with tz=, calendar days across clock changes, and the edges of
daylight saving time in Europe/Zurich."""
import datetime
import time
from zoneinfo import ZoneInfo

import numpy as np
import pandas as pd
import pytest

import kelbo2
from conftest import MINUTES_FROM_SECONDS, Cli
from test_reads import assert_cell, time_text

ZURICH = ZoneInfo("Europe/Zurich")
TEMPERATURE = "Zürich/Reaktor R101/Temperatur"
EXPECTED_TIMES = ["2026-11-30T18:00:00Z", "2026-11-30T18:30:00Z", "2026-11-30T19:00:00Z", "2026-11-30T19:30:00Z"]
EXPECTED_VALUES = [82.469, 85.101, 85.042, 84.941]


@pytest.mark.parametrize("start, tz", [
    ("2026-11-30T18:00:00Z", None),
    ("2026-11-30t18:00z", None),
    ("2026-11-30 18:00:00.000Z", None),
    ("2026-11-30T18:00:00,000000000Z", None),
    ("2026-11-30 19:00:00+01:00", None),
    ("2026-11-30T19:00+0100", None),
    ("2026-11-30T13:00-05", None),
    ("2026-11-30T14:30-03:30", None),
    ("  2026-11-30T18:00:00Z ", None),
    ("2026-11-30 19:00", "Europe/Zurich"),    # naive text in the zone given
    ("2026-11-30T18:00:00", "UTC"),
    ("2026-11-30T18:00:00", datetime.timezone.utc),
    ("2026-11-30T18:00:00Z", "Asia/Tokyo"),     # a zone does not change an aware text
    (datetime.datetime(2026, 11, 30, 18), None),     # naive datetime: UTC
    (datetime.datetime(2026, 11, 30, 19), ZURICH),   # ... unless tz= is given
    (datetime.datetime(2026, 11, 30, 19, tzinfo=ZURICH), None),
    (datetime.datetime(2026, 11, 30, 13, tzinfo=datetime.timezone(datetime.timedelta(hours=-5))), "Asia/Tokyo"),
    (pd.Timestamp("2026-11-30 19:00", tz="Europe/Zurich"), None),
    (pd.Timestamp("2026-11-30 18:00"), None),       # naive Timestamp: UTC
    (pd.Timestamp("2026-11-30 19:00"), "Europe/Zurich"),
    (np.datetime64("2026-11-30T18:00:00"), None),
    (np.datetime64("2026-11-30T18:00:00"), "Europe/Zurich"),  # numpy's times are UTC, as in an index
    (np.datetime64("2026-11-30T18:00:00.000000000"), None),
], ids=repr)
def test_every_form_of_a_time_reads_the_same(conn, start, tz):
    frame = conn.history([TEMPERATURE], start, interval="30min", count=4, tz=tz)
    assert [time_text(t) for t in frame.index] == EXPECTED_TIMES
    assert frame[TEMPERATURE].tolist() == EXPECTED_VALUES


@pytest.mark.parametrize("interval", [
    "30min", "30m", "30 min", "30 minutes", "30T", "0.5h", "0.5H", "1800s", "1800 seconds", ".5 hours",
    datetime.timedelta(minutes=30), pd.Timedelta(minutes=30), pd.offsets.Minute(30), np.timedelta64(1800, "s"),
    1800, np.int64(1800), "0 days 00:30:00",
], ids=repr)
def test_every_form_of_an_interval_reads_the_same(conn, interval):
    frame = conn.history([TEMPERATURE], "2026-11-30T18:00:00Z", interval=interval, count=4)
    assert [time_text(t) for t in frame.index] == EXPECTED_TIMES
    assert frame[TEMPERATURE].tolist() == EXPECTED_VALUES
    assert frame.index.freq == pd.offsets.Minute(30)


@pytest.mark.parametrize("interval, seconds, days", [
    ("1d", 86400, 1), ("1D", 86400, 1), ("2 days", 172800, 2), ("1w", 604800, 7), ("2W", 1209600, 14),
    ("1 week", 604800, 7), (pd.offsets.Day(3), 259200, 3), (pd.offsets.Week(1), 604800, 7),
    (datetime.timedelta(days=1), 86400, 1), ("24h", 86400, None), (86400, 86400, None), ("1.5d", 129600, None),
    ("1440min", 86400, None), ("0d", 0, None),
])
def test_which_intervals_are_calendar_days(interval, seconds, days):
    from kelbo2._times import interval as parse
    found = parse(interval)
    assert (found.seconds, found.days) == (seconds, days)


def test_now_and_now_with_an_offset(conn):
    def first_point(start):
        before = int(time.time())
        frame = conn.history([TEMPERATURE], start)
        after = int(time.time())
        return frame.index[0].value // 10**9, before, after

    for text, offset in [("now", 0), ("NOW", 0), ("now-1d", -86400), ("now - 30min", -1800), ("now+2h", 7200),
                         ("now-90s", -90), ("now-1w", -604800)]:
        point, before, after = first_point(text)
        assert before + offset <= point <= after + offset, text
    # A reading after the plant's last sample holds its last value.
    assert conn.history([TEMPERATURE], "now-1d")[TEMPERATURE].tolist() == [22.041]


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
        step = pd.Timedelta("30min") if points == 5 else pd.Timedelta("1h")
        assert (frame.index[1] - frame.index[0]) == step and frame.index.freq == step


def test_the_zone_of_the_connection_and_of_a_read(plant):
    with kelbo2.connect(f"Database={plant}", tz="Europe/Zurich") as zurich:
        assert zurich.tz == ZURICH
        frame = zurich.history([TEMPERATURE], "2026-11-30 19:00", interval="30min", count=4)
        assert str(frame.index.tz) == "Europe/Zurich" and frame.index.name == "time"
        assert [time_text(t) for t in frame.index] == EXPECTED_TIMES
        assert frame.index[0].hour == 19
        # tz= of a read wins over the connection's, for the reading and the result.
        tokyo = zurich.history([TEMPERATURE], "2026-12-01 03:00", interval="30min", count=4, tz="Asia/Tokyo")
        assert str(tokyo.index.tz) == "Asia/Tokyo" and [time_text(t) for t in tokyo.index] == EXPECTED_TIMES
        utc = zurich.history([TEMPERATURE], "2026-11-30 18:00", interval="30min", count=4, tz="UTC")
        assert str(utc.index.tz) == "UTC" and [time_text(t) for t in utc.index] == EXPECTED_TIMES
        current = zurich.current([TEMPERATURE])
        assert str(current["updated"].dt.tz) == "Europe/Zurich"
        assert time_text(current["updated"].iloc[0]) == "2026-12-01T00:00:00Z"
        batches = zurich.batches("Zürich/Reaktor R101", "2026-11-25 01:00", "2026-11-26 01:00")
        assert str(batches["begin"].dt.tz) == "Europe/Zurich" and len(batches) > 0
        assert batches.equals(zurich.batches("Zürich/Reaktor R101", "2026-11-25T00:00:00Z", "2026-11-26T00:00Z"))
        # The hint of a batch read is a naive time in the zone too.
        assert zurich.batch("R101-0001", "2026-11-24 01:31", [R101_YIELD]).tolist() == [95.4]


R101_YIELD = "Zürich/Reaktor R101/Ausbeute"


def dst_frame(database, start, end, interval, args, tz=None):
    with kelbo2.connect(f"Database={database}") as connection:
        paths = connection.tags("**/Temperatur")
        frame = connection.history(paths, start, end=end, interval=interval, tz=tz)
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
    frame = dst_frame(spring_plant, "2026-03-29 01:00", datetime.datetime(2026, 3, 29, 4, 0, tzinfo=ZURICH), "30min",
                      ["--start", "2026-03-29T00:00:00Z", "--interval", "30m", "--count", "5"], tz="Europe/Zurich")
    assert local_clock(frame) == ["01:00+0100", "01:30+0100", "03:00+0200", "03:30+0200", "04:00+0200"]
    # Hours and minutes are fixed lengths of time, not of the wall clock.
    assert (np.diff(frame.index.asi8) == 1800 * 10**9).all() and frame.index.freq == pd.Timedelta("30min")


def test_fall_back_in_zurich(autumn_plant):
    # 02:30 local happens twice on 2026-10-25; the offset says which.
    frame = dst_frame(autumn_plant, "2026-10-25T02:30:00+02:00", "2026-10-25T02:30:00+01:00", "30min",
                      ["--start", "2026-10-25T00:30:00Z", "--interval", "30m", "--count", "3"])
    assert local_clock(frame) == ["02:30+0200", "02:00+0100", "02:30+0100"]
    first = pd.Timestamp("2026-10-25 02:30").tz_localize("Europe/Zurich", ambiguous=True)
    second = pd.Timestamp("2026-10-25 02:30").tz_localize("Europe/Zurich", ambiguous=False)
    assert [first, second] == [frame.index[0], frame.index[2]]


@pytest.mark.parametrize("zone, start, interval, count, lengths, clocks", [
    # Days of 23 and 25 hours where the clock changes.
    ("Europe/Zurich", "2026-03-27", "1D", 5, [24, 24, 23, 24], ["00:00"] * 5),
    ("Europe/Zurich", "2026-10-23", "1d", 5, [24, 24, 25, 24], ["00:00"] * 5),
    ("Australia/Lord_Howe", "2026-04-03", "1d", 4, [24, 24, 24.5], ["00:00"] * 4),
    # The clock skips midnight: that day begins at 01:00.
    ("America/Santiago", "2026-09-04", "1d", 4, [24, 24, 23], ["00:00", "00:00", "01:00", "00:00"]),
    ("Europe/Zurich", "2026-03-20", "1w", 3, [168, 167], ["00:00"] * 3),
    ("Europe/Zurich", "2026-03-28 12:00", "1d", 3, [23, 24], ["12:00"] * 3),
])
def test_calendar_days_across_clock_changes_end_to_end(minutes, monkeypatch, zone, start, interval, count, lengths,
                                                       clocks):
    with kelbo2.connect(minutes, tz=zone) as connection:
        calls = []
        original = connection._plugin.connectionReadHistoricalDataEx

        def read(*args):
            calls.append(args[3:6])
            return original(*args)

        monkeypatch.setattr(connection._plugin, "connectionReadHistoricalDataEx", read)
        frame = connection.history(["Uhr/Minuten"], start, interval=interval, count=count)
    seconds = frame.index.asi8 // 10**9
    # The plug-in read the value at exactly the points of the index.
    assert (frame["Uhr/Minuten"].to_numpy() * 60 + MINUTES_FROM_SECONDS == seconds).all()
    assert (np.diff(seconds) / 3600).tolist() == lengths
    assert str(frame.index.tz) == zone and [t.strftime("%H:%M") for t in frame.index] == clocks
    # One call for each stretch of equal steps (the change starts a call of
    # its own), together giving the points.
    assert len(calls) == 2
    assert np.concatenate([s + i * np.arange(n) for s, i, n in calls]).tolist() == seconds.tolist()


def test_calendar_days_carry_the_days_as_freq_and_respect_an_end(minutes):
    with kelbo2.connect(minutes, tz="Europe/Zurich") as connection:
        frame = connection.history(["Uhr/Minuten"], "2026-03-27", interval="1d", end="2026-03-31 12:00")
        assert [t.strftime("%m-%d %H:%M%z") for t in frame.index] == [
            "03-27 00:00+0100", "03-28 00:00+0100", "03-29 00:00+0100", "03-30 00:00+0200", "03-31 00:00+0200"]
        assert frame.index.freq == pd.offsets.Day(1)
        # Without a zone of changes a day is 24 hours.
        utc = connection.history(["Uhr/Minuten"], "2026-03-27T00:00Z", interval="1d", count=4, tz="UTC")
        assert (np.diff(utc.index.asi8) == 86400 * 10**9).all()


@pytest.mark.parametrize("start, interval, tz, says", [
    ("2026-11-30T18:00:00.250Z", "30min", None, "whole second"),
    ("2026-11-30T18:00:00", "30min", None, "names no zone: add Z for UTC or an offset"),
    ("2026-11-30", "30min", None, "names no zone"),
    ("01.02.2026 10:00", "30min", "Europe/Zurich", "no point in time the client reads: write ISO 8601"),
    ("11/30/2026 18:00", "30min", None, "no point in time the client reads"),
    ("2026-11-30Z", "30min", None, "no point in time the client reads"),
    ("2026-11-31T18:00:00Z", "30min", None, "no point in time"),
    ("2026-11-30T18:00:00+25:00", "30min", None, "no valid offset"),
    ("2026-03-29 02:30", "30min", "Europe/Zurich", "does not exist in Europe/Zurich"),
    ("2026-10-25 02:30", "30min", "Europe/Zurich", "happens twice in Europe/Zurich (the clock goes back): "
                                                   "add the offset, +02:00 or +01:00"),
    (datetime.datetime(2026, 3, 29, 2, 30), "30min", "Europe/Zurich", "does not exist"),
    ("2026-11-30T18:00:00Z", "30min", "Mars/Olympus", "no time zone this system knows"),
    ("2026-11-30T18:00:00Z", "30min", 5, "a zone name such as 'Europe/Zurich' or a tzinfo"),
    ("1969-12-31T23:59:59Z", "30min", None, "outside"),
    ("2038-01-19T03:14:08Z", "30min", None, "outside"),
    ("not a time", "30min", None, "no point in time"),
    ("now-1M", "30min", None, "months or years"),
    (1764525600, "30min", None, "datetime, Timestamp or ISO"),
    (pd.NaT, "30min", None, "NaT"),
    (np.datetime64("NaT"), "30min", None, "NaT"),
    ("2026-11-30T18:00:00Z", "1M", None, "months or years, which have no fixed length"),
    ("2026-11-30T18:00:00Z", "1mo", None, "months or years"),
    ("2026-11-30T18:00:00Z", "1 month", None, "months or years"),
    ("2026-11-30T18:00:00Z", "1y", None, "months or years"),
    ("2026-11-30T18:00:00Z", "1Y", None, "months or years"),
    ("2026-11-30T18:00:00Z", pd.offsets.MonthEnd(1), None, "no fixed length"),
    ("2026-11-30T18:00:00Z", "1B", None, "no fixed length"),
    ("2026-11-30T18:00:00Z", "1W-MON", None, "no fixed length"),
    ("2026-11-30T18:00:00Z", "1500ms", None, "whole number of seconds"),
    ("2026-11-30T18:00:00Z", "1.5s", None, "whole number of seconds"),
    ("2026-11-30T18:00:00Z", "-30min", None, "outside"),
    ("2026-11-30T18:00:00Z", "25000 days", None, "outside"),
    ("2026-11-30T18:00:00Z", "soon", None, "no interval"),
    ("2026-11-30T18:00:00Z", 1800.0, None, "no interval"),
    ("2026-11-30T18:00:00Z", True, None, "no interval"),
])
def test_times_and_intervals_the_client_cannot_read_are_refused(conn, start, interval, tz, says):
    with pytest.raises(kelbo2.Error) as caught:
        conn.history([TEMPERATURE], start, interval=interval, count=2, tz=tz)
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
    (dict(interval="1h", count=200_000), "the points run to 2049-09-24T01:00:00Z, past 2038-01-19T03:14:07Z"),
    (dict(interval="68000d", count=2), "outside 0 to 2147483647 seconds"),
    (dict(interval="7d", count=1000), "past 2038-01-19T03:14:07Z"),
    (dict(interval="2147483647s", count=2), "past 2038-01-19T03:14:07Z"),
])
def test_inconsistent_series_and_points_past_2038_are_refused_before_reading(conn, monkeypatch, kwargs, says):
    monkeypatch.setattr(conn._plugin, "connectionReadHistoricalDataEx", None)  # must not be called
    with pytest.raises(kelbo2.Error) as caught:
        conn.history([TEMPERATURE], "2026-11-30T18:00:00Z", **kwargs, tz="Europe/Zurich")
    assert caught.value.status == kelbo2.Status.INVALID_ARGUMENT and says in caught.value.reason
