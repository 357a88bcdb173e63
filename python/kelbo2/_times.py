"""Times and intervals as people write them, turned into the plug-in's whole
Unix seconds.

A time is an aware or naive datetime or pandas Timestamp, a numpy
datetime64 (UTC, as numpy holds the times of a pandas index), or a text: ISO
8601 ("2026-11-30T18:00:00Z", "2026-11-30 19:00+01:00", fractions of a
second after '.' or ',', zones Z, +hh:mm, +hhmm or +hh) or now, now-1d,
now+2h.  A naive datetime is UTC unless a zone is given (tz=); a text without
a zone needs one.  With a zone, a local time that the clock skips or shows
twice is refused.

Instants are carried as whole nanoseconds since 1970 in Python ints, which
have no range to overflow."""
import datetime
import fractions
import re
import time
import zoneinfo

import numpy as np
import pandas as pd
from pandas.tseries.frequencies import to_offset

from ._errors import refuse

# The interface carries times and intervals as signed 32-bit seconds and
# refuses negative ones.
MAX_SECONDS = 2**31 - 1
NS = 10**9
_UTC = datetime.timezone.utc
_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=_UTC)
_RANGE = "1970-01-01T00:00:00Z to 2038-01-19T03:14:07Z"
_FORMS = "ISO 8601 such as 2026-11-30T18:00:00Z or 2026-11-30 19:00+01:00, or now, now-1d"


# --- zones ---------------------------------------------------------------

def zone(tz, what="tz"):
    """tz= as a tzinfo: None, "UTC", an IANA name ("Europe/Zurich"), or a
    tzinfo (a pytz zone becomes the zoneinfo zone of its name)."""
    if tz is None:
        return None
    if isinstance(tz, str):
        if tz.upper() in ("UTC", "Z"):
            return _UTC
        try:
            return zoneinfo.ZoneInfo(tz)
        except (zoneinfo.ZoneInfoNotFoundError, ValueError):
            raise refuse(f"{what}: {tz!r} is no time zone this system knows "
                         "(an IANA name such as 'Europe/Zurich', or 'UTC')") from None
    if isinstance(tz, datetime.tzinfo):
        # pytz zones do not follow PEP 495; their names do.
        name = getattr(tz, "zone", None) if hasattr(tz, "localize") else None
        return zone(name, what) if name else tz
    raise refuse(f"{what}: a zone name such as 'Europe/Zurich' or a tzinfo is needed, not {type(tz).__name__}")


def has_changes(tz):
    """Whether the zone's offset from UTC may change: then calendar
    intervals differ from fixed ones."""
    return tz is not None and not isinstance(tz, datetime.timezone)


def _seconds_of(aware):
    """An aware datetime as whole seconds since 1970 (its microseconds
    dropped)."""
    return (aware - _EPOCH) // datetime.timedelta(seconds=1)


def localize(naive, tz, what, shown):
    """The UTC seconds of a naive wall-clock datetime in zone tz; a time the
    clock skips or shows twice there is refused."""
    if isinstance(tz, datetime.timezone):
        return _seconds_of(naive.replace(tzinfo=tz))
    first = naive.replace(tzinfo=tz, fold=0)
    second = naive.replace(tzinfo=tz, fold=1)
    earlier, later = sorted((_seconds_of(first), _seconds_of(second)))
    if earlier == later:
        return earlier
    exists = [t for t in (earlier, later)
              if datetime.datetime.fromtimestamp(t, tz).replace(tzinfo=None) == naive.replace(microsecond=0)]
    name = getattr(tz, "key", None) or str(tz)
    offsets = " or ".join(_offset_text(_EPOCH + datetime.timedelta(seconds=t), tz) for t in (earlier, later))
    if len(exists) == 2:
        raise refuse(f"{what} {shown} happens twice in {name} (the clock goes back): "
                     f"add the offset, {offsets}")
    raise refuse(f"{what} {shown} does not exist in {name}: the clock skips it")


def _offset_text(instant, tz):
    minutes = int(instant.astimezone(tz).utcoffset().total_seconds()) // 60
    sign = "-" if minutes < 0 else "+"
    return f"{sign}{abs(minutes) // 60:02d}:{abs(minutes) % 60:02d}"


# --- points in time ------------------------------------------------------

_ISO = re.compile(r"(\d{4})-(\d{2})-(\d{2})"
                  r"(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?"
                  r"(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?")
_NOW = re.compile(r"now(?:\s*([+-])\s*(.+))?", re.IGNORECASE)


def instant_ns(value, what, tz=None):
    """`value` as nanoseconds since 1970-01-01T00:00:00Z (a Python int)."""
    if value is pd.NaT or (isinstance(value, np.datetime64) and np.isnat(value)):
        raise refuse(f"{what} is NaT")
    if isinstance(value, str):
        return _text_ns(value, what, tz)
    if isinstance(value, np.datetime64):
        return _datetime64_ns(value)
    if isinstance(value, datetime.datetime):
        return _datetime_ns(value, what, tz)
    if isinstance(value, datetime.date):
        return _datetime_ns(datetime.datetime(value.year, value.month, value.day), what, tz)
    raise refuse(f"{what}: a datetime, Timestamp or ISO text is needed, not {type(value).__name__}")


def _text_ns(text, what, tz):
    written = text.strip()
    now = _NOW.fullmatch(written)
    if now:
        seconds = int(time.time())
        if now.group(1):
            step = interval(now.group(2), f"{what} {text!r}").seconds
            seconds += step if now.group(1) == "+" else -step
        return seconds * NS
    match = _ISO.fullmatch(written)
    if not match:
        raise refuse(f"{what}: {text!r} is no point in time the client reads: write {_FORMS}")
    year, month, day, hour, minute, second, fraction, z, sign, zone_hours, zone_minutes = match.groups()
    try:
        naive = datetime.datetime(int(year), int(month), int(day), int(hour or 0), int(minute or 0),
                                  int(second or 0))
    except ValueError as error:
        raise refuse(f"{what}: {text!r} is no point in time ({error})") from None
    nanoseconds = int((fraction or "0")[:9].ljust(9, "0"))
    if fraction and fraction[9:].strip("0"):
        nanoseconds += 1  # below a nanosecond: only "not a whole second" matters
    if z:
        return _seconds_of(naive.replace(tzinfo=_UTC)) * NS + nanoseconds
    if sign:
        hours, minutes = int(zone_hours), int(zone_minutes or 0)
        if hours > 23 or minutes > 59:
            raise refuse(f"{what}: {text!r} has no valid offset from UTC")
        offset = datetime.timedelta(hours=hours, minutes=minutes)
        tzinfo = datetime.timezone(offset if sign == "+" else -offset)
        return _seconds_of(naive.replace(tzinfo=tzinfo)) * NS + nanoseconds
    if tz is None:
        raise refuse(f"{what} {text!r} names no zone: add Z for UTC or an offset such as +01:00, "
                     "or pass tz= (to connect() or to this call) to read it in a zone")
    return localize(naive, tz, what, repr(text)) * NS + nanoseconds


def _datetime_ns(value, what, tz):
    extra = value.nanosecond if isinstance(value, pd.Timestamp) else 0
    micro = value.microsecond * 1000 + extra
    if value.tzinfo is not None and value.utcoffset() is not None:
        return _seconds_of(value.replace(microsecond=0)) * NS + micro
    naive = value.replace(tzinfo=None, microsecond=0)
    if isinstance(naive, pd.Timestamp):
        naive = naive.to_pydatetime(warn=False).replace(microsecond=0)
    if tz is None:
        return _seconds_of(naive.replace(tzinfo=_UTC)) * NS + micro
    return localize(naive, tz, what, str(value)) * NS + micro


_DATETIME64_NS = {"D": 86400 * NS, "h": 3600 * NS, "m": 60 * NS, "s": NS, "ms": 10**6, "us": 10**3, "ns": 1}


def _datetime64_ns(value):
    unit, count = np.datetime_data(value.dtype)
    if unit in ("Y", "M", "W", "generic"):
        unit, count, value = "D", 1, value.astype("datetime64[D]")
    if unit in _DATETIME64_NS:
        return int(value.astype(np.int64)) * count * _DATETIME64_NS[unit]
    return int(value.astype("datetime64[ns]").astype(np.int64))


def iso(seconds):
    """UTC seconds as an ISO text, for messages."""
    try:
        return (_EPOCH + datetime.timedelta(seconds=seconds)).strftime("%Y-%m-%dT%H:%M:%SZ")
    except OverflowError:
        return f"{seconds} s after 1970"


def in_range(seconds, what):
    if not 0 <= seconds <= MAX_SECONDS:
        raise refuse(f"{what} {iso(seconds)} lies outside what the plug-in carries ({_RANGE})")
    return seconds


def unix_seconds(value, what, tz=None, whole=False):
    """`value` as Unix seconds for the plug-in.  With `whole`, a fraction of a
    second is refused; else the time is taken to the second at or before it."""
    ns = instant_ns(value, what, tz)
    seconds, rest = divmod(ns, NS)
    if whole and rest:
        raise refuse(f"{what} {value!s} is not a whole second: the plug-in reads at whole seconds")
    return in_range(seconds, what)


# --- intervals -----------------------------------------------------------

class Interval:
    """A spacing of points: `seconds`, and `days` when it is written as whole
    days or weeks, which a zone with clock changes steps in local days."""

    __slots__ = ("seconds", "days")

    def __init__(self, seconds, days=None):
        self.seconds, self.days = seconds, days

    def __repr__(self):
        return f"Interval({self.seconds}, days={self.days})"


_UNITS = {"s": 1, "sec": 1, "secs": 1, "second": 1, "seconds": 1,
          "m": 60, "min": 60, "mins": 60, "minute": 60, "minutes": 60, "t": 60,
          "h": 3600, "hr": 3600, "hrs": 3600, "hour": 3600, "hours": 3600,
          "d": 86400, "day": 86400, "days": 86400,
          "w": 604800, "wk": 604800, "wks": 604800, "week": 604800, "weeks": 604800}
# Months and years, as people write them and in pandas' aliases ("M" is a
# month there, "ms" a millisecond).
_MONTHS = {"mo", "mon", "mons", "month", "months", "y", "yr", "yrs", "year", "years"}
_PANDAS_MONTHS = {"M", "MS", "ME", "BM", "BMS", "SM", "SMS", "Q", "QS", "QE", "BQ", "A", "AS", "Y", "YS", "YE",
                  "BA", "BY"}
_AMOUNT = re.compile(r"([+-]?)\s*(\d+(?:\.\d*)?|\.\d+)?\s*([A-Za-z]+)")


def interval(value, what="interval"):
    """An Interval from seconds (an int), a timedelta, pandas Timedelta or
    numpy timedelta64, a pandas offset of fixed length, Day or Week, or a text:
    a number and a unit, s, min or m, h, d, w (also "30min", "1.5h", "30T",
    "1 days 02:00:00").  Months and years are refused: they have no fixed
    length.  A timedelta of whole days counts as days."""
    try:
        if isinstance(value, bool):
            raise TypeError("a bool is no interval")
        # numpy's timedelta64 counts as an integer too, so it goes first.
        if isinstance(value, (datetime.timedelta, np.timedelta64)):
            found = _delta_interval(pd.Timedelta(value))
        elif isinstance(value, (int, np.integer)):
            found = Interval(int(value))
        elif isinstance(value, str):
            found = _text_interval(value, what)
        elif isinstance(value, pd.DateOffset):
            found = _offset_interval(value)
        else:
            raise TypeError(f"a timedelta, pandas offset or text is needed, not {type(value).__name__}")
    except (ValueError, TypeError, OverflowError) as error:
        raise refuse(f"{what}: {value!r} is no interval ({error})") from None
    if found is None:
        raise refuse(f"{what} is NaT")
    if not 0 <= found.seconds <= MAX_SECONDS:
        raise refuse(f"{what} {value!r} lies outside 0 to {MAX_SECONDS} seconds")
    if found.days == 0:
        found.days = None
    return found


def _whole_seconds(nanoseconds, value):
    seconds, rest = divmod(nanoseconds, NS)
    if rest:
        raise ValueError(f"{value!s} is not a whole number of seconds")
    return seconds


def _delta_interval(delta):
    if delta is pd.NaT:
        return None
    seconds = _whole_seconds(delta.value, delta)
    return Interval(seconds, seconds // 86400 if seconds % 86400 == 0 else None)


def _text_interval(text, what):
    match = _AMOUNT.fullmatch(text.strip())
    if match:
        sign, amount, unit = match.groups()
        if unit in _PANDAS_MONTHS or unit.lower() in _MONTHS:
            raise refuse(f"{what}: {text!r} is in months or years, which have no fixed length "
                         "(write days such as '30d'; for minutes write 'min' or 'm')")
        seconds_per_unit = _UNITS.get(unit.lower())
        if seconds_per_unit is not None:
            exact = fractions.Fraction(amount or "1") * seconds_per_unit * (-1 if sign == "-" else 1)
            if exact.denominator != 1:
                raise ValueError(f"{text.strip()} is not a whole number of seconds")
            seconds = int(exact)
            whole_days = unit.lower()[0] in "dw" and seconds % 86400 == 0
            return Interval(seconds, seconds // 86400 if whole_days else None)
    # pandas' own spellings: "1500ms", "1 days 02:00:00", "2W-MON" ...
    try:
        offset = to_offset(text)
    except ValueError:
        return _delta_interval(pd.Timedelta(text))
    return _offset_interval(offset)


def _offset_interval(offset):
    if isinstance(offset, pd.offsets.Day):
        return Interval(offset.n * 86400, offset.n)
    if isinstance(offset, pd.offsets.Week) and offset.weekday is None:
        return Interval(offset.n * 604800, offset.n * 7)
    if not isinstance(offset, pd.offsets.Tick):
        raise ValueError(f"{offset.freqstr} has no fixed length")
    return _delta_interval(pd.Timedelta(offset))


# --- results -------------------------------------------------------------

def index(seconds, tz=None, name="time", freq=None):
    """Unix seconds as a DatetimeIndex in zone tz (UTC without one)."""
    values = np.asarray(seconds, dtype=np.int64) * NS
    result = pd.DatetimeIndex(values.view("datetime64[ns]"), name=name).tz_localize("UTC")
    if tz is not None:
        result = result.tz_convert(tz)
    if freq is not None:
        try:
            result = pd.DatetimeIndex(result, freq=freq)
        except Exception:  # noqa: BLE001 -- the spacing is kept; only the label is missing
            pass  # a calendar spacing that pandas' own range does not reproduce
    return result


def times(seconds, tz=None):
    """Unix seconds as times in zone tz (UTC without one), the interface's
    "no time" (-1) as NaT."""
    seconds = np.asarray(seconds, dtype=np.int64)
    values = seconds.astype("datetime64[s]")
    values[seconds == -1] = np.datetime64("NaT")
    result = pd.DatetimeIndex(values).tz_localize("UTC")
    return result if tz is None else result.tz_convert(tz)
