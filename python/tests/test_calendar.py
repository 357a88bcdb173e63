"""Calendar days in zones with clock changes, against Python's zoneinfo, over
every change from 1970 to 2037: the points the plug-in is asked for are the
local midnights, and the calls split them where the offset changes.  No
plug-in is needed here."""
import datetime
from zoneinfo import ZoneInfo

import numpy as np
import pytest

from kelbo2 import _calendar

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)
DAY = 86400

ZONES = ["Europe/Zurich", "America/New_York", "America/St_Johns", "Australia/Lord_Howe", "Asia/Kathmandu",
         "Pacific/Chatham", "Africa/Casablanca", "America/Sao_Paulo", "Europe/London", "Asia/Tehran",
         "America/Santiago", "America/Havana", "Europe/Dublin", "Pacific/Apia", "Antarctica/Troll"]
FIRST = datetime.date(1970, 1, 2)
LAST = datetime.date(2037, 12, 31)


def seconds(aware):
    return (aware - EPOCH) // datetime.timedelta(seconds=1)


def local_date(point, zone):
    return datetime.datetime.fromtimestamp(point, zone).date()


def changes(zone):
    """The instants (UTC seconds) at which the zone's offset changes between
    the first and the last day: sampled daily, then found to the second."""
    def offset(t):
        return datetime.datetime.fromtimestamp(t, zone).utcoffset()
    begin = seconds(datetime.datetime.combine(FIRST, datetime.time(), UTC))
    end = seconds(datetime.datetime.combine(LAST, datetime.time(), UTC))
    found = []
    for t in range(begin, end, DAY):
        if offset(t) != offset(t + DAY):
            low, high = t, t + DAY
            while high - low > 1:
                middle = (low + high) // 2
                low, high = (middle, high) if offset(middle) == offset(t) else (low, middle)
            found.append(high)
    return found


def local_midnight(date, zone):
    """The first instant of a local date, by bisection over UTC (local dates
    only grow with time); None when the zone skips the date."""
    noon = seconds(datetime.datetime.combine(date, datetime.time(12), UTC))
    low, high = noon - 2 * DAY, noon + DAY  # local_date(low) < date <= local_date(high)
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if local_date(middle, zone) < date else (low, middle)
    return high if local_date(high, zone) == date else None


def assert_day_starts(points, first_date, step_days, zone):
    """Each point is the first instant of its local date, the dates step by
    step_days, and a date the zone skips whole has for its point the instant
    the clock jumped over it, or no point where that is the next date's;
    returns how many dates have none."""
    assert (np.diff(points) > 0).all()
    date, skipped = first_date, 0
    step = datetime.timedelta(days=step_days)
    for point in points.tolist():
        while local_date(point, zone) != date and local_midnight(date, zone) is None:
            if local_date(point - 1, zone) < date < local_date(point, zone) != date + step:
                break  # the jump over the skipped date
            date, skipped = date + step, skipped + 1
        else:
            assert local_date(point, zone) == date, (zone.key, date)
        assert local_date(point - 1, zone) < date, (zone.key, date, "not the day's first instant")
        date += step
    return skipped


def assert_pieces(points):
    """The calls give back exactly the points, and no call could have taken
    the next one's points too: a call ends where the spacing changes."""
    pieces = _calendar.pieces(points)
    rebuilt = np.concatenate([start + step * np.arange(count) for start, step, count in pieces])
    assert rebuilt.tolist() == points.tolist()
    for (start, step, count), (following, next_step, next_count) in zip(pieces, pieces[1:]):
        if count > 1:
            continues = following - (start + step * (count - 1)) == step
            assert not (continues and (next_count == 1 or next_step == step)), (start, step, count)
    return pieces


@pytest.mark.parametrize("name", ZONES)
def test_every_change_from_1970_to_2037_gives_local_midnights(name):
    zone = ZoneInfo(name)
    found = changes(zone)
    assert found, f"{name} should change its clock in the range"
    for change in found:
        date = local_date(change, zone) - datetime.timedelta(days=3)
        start = local_midnight(date, zone)
        points = _calendar.local_days(start, 1, zone, count=7)
        assert len(points) == 7
        assert_day_starts(points, date, 1, zone)
        pieces = assert_pieces(points)
        equal = len(set(np.diff(points).tolist())) == 1
        assert (len(pieces) == 1) == equal, (name, change, "a change of spacing needs a call of its own")
        # Up to an end instead of a count: the same days.
        assert _calendar.local_days(start, 1, zone, last=int(points[-1])).tolist() == points.tolist()


@pytest.mark.parametrize("name", ZONES)
def test_the_whole_range_in_days_and_weeks(name):
    zone = ZoneInfo(name)
    start = local_midnight(FIRST, zone)
    last = local_midnight(LAST, zone)
    days = _calendar.local_days(start, 1, zone, last=last)
    skipped = assert_day_starts(days, FIRST, 1, zone)
    assert len(days) + skipped == (LAST - FIRST).days + 1
    assert skipped == (1 if name == "Pacific/Apia" else 0)  # 2011-12-30 never happened there
    pieces = assert_pieces(days)
    assert len(pieces) <= 2 * len(changes(zone)) + 1
    weeks = _calendar.local_days(start, 7, zone, last=last)
    assert_day_starts(weeks, FIRST, 7, zone)
    assert_pieces(weeks)


@pytest.mark.parametrize("name, date, hour", [
    ("Europe/Zurich", datetime.date(2026, 3, 25), 12),
    ("America/New_York", datetime.date(2026, 10, 30), 9),
    ("Australia/Lord_Howe", datetime.date(2026, 4, 1), 18),
])
def test_a_start_that_is_not_midnight_keeps_its_wall_clock(name, date, hour):
    zone = ZoneInfo(name)
    start = seconds(datetime.datetime.combine(date, datetime.time(hour), zone))
    points = _calendar.local_days(start, 1, zone, count=10)
    clocks = {datetime.datetime.fromtimestamp(p, zone).time() for p in points.tolist()}
    assert clocks == {datetime.time(hour)}
    assert len(_calendar.pieces(points)) == 2


def test_pieces_of_equal_steps():
    assert _calendar.pieces([5]) == [(5, 0, 1)]
    assert _calendar.pieces([0, 10, 20, 30]) == [(0, 10, 4)]
    assert _calendar.pieces([0, 24, 48, 71, 95, 119]) == [(0, 24, 3), (71, 24, 3)]
    assert _calendar.pieces([0, 24, 47, 72]) == [(0, 24, 2), (47, 25, 2)]
    assert _calendar.pieces([0, 24, 47]) == [(0, 24, 2), (47, 0, 1)]
