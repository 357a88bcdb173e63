"""Times and intervals as pandas takes them, turned into the plug-in's whole
Unix seconds.  A time without a zone (a naive datetime, Timestamp or ISO
text) is taken as UTC; an aware one is converted to UTC."""
import datetime

import numpy as np
import pandas as pd
from pandas.tseries.frequencies import to_offset

from ._errors import refuse

# The interface carries times and intervals as signed 32-bit seconds and
# refuses negative ones.
MAX_SECONDS = 2**31 - 1
_NS = 10**9


def _timestamp(value, what):
    if isinstance(value, (str, datetime.date, np.datetime64, pd.Timestamp)):
        try:
            stamp = pd.Timestamp(value)
        except (ValueError, TypeError) as error:
            raise refuse(f"{what}: {value!r} is no point in time ({error})") from None
    else:
        raise refuse(f"{what}: a datetime, Timestamp or ISO text is needed, not {type(value).__name__}")
    if stamp is pd.NaT:
        raise refuse(f"{what} is NaT")
    return stamp.tz_localize("UTC") if stamp.tzinfo is None else stamp.tz_convert("UTC")


def _in_range(seconds, what, text):
    if not 0 <= seconds <= MAX_SECONDS:
        raise refuse(f"{what} {text} lies outside what the plug-in carries "
                     "(1970-01-01T00:00:00Z to 2038-01-19T03:14:07Z)")
    return seconds


def unix_seconds(value, what, whole=False):
    """`value` as Unix seconds for the plug-in.  With `whole`, a fraction of a
    second is refused; else the time is taken to the second at or before it."""
    stamp = _timestamp(value, what)
    seconds, rest = divmod(stamp.value, _NS)
    if whole and rest:
        raise refuse(f"{what} {stamp.isoformat()} is not a whole second: the plug-in reads at whole seconds")
    return _in_range(seconds, what, stamp.isoformat())


def interval_seconds(value, what="interval"):
    """A timedelta, pandas Timedelta, fixed pandas offset ("30min", "1h",
    to_offset(...)) or number of seconds as whole seconds.  Offsets of no
    fixed length (months, business days) are refused; a day is 24 hours."""
    try:
        if isinstance(value, bool):
            raise TypeError("a bool is no interval")
        # numpy's timedelta64 counts as an integer too, so it goes first.
        if isinstance(value, (datetime.timedelta, np.timedelta64)):
            delta = pd.Timedelta(value)
        elif isinstance(value, (int, np.integer)):
            delta = pd.Timedelta(seconds=int(value))
        elif isinstance(value, (str, pd.DateOffset)):
            delta = _offset_delta(value)
        else:
            raise TypeError(f"a timedelta or pandas offset is needed, not {type(value).__name__}")
    except (ValueError, TypeError) as error:
        raise refuse(f"{what}: {value!r} is no interval ({error})") from None
    if delta is pd.NaT:
        raise refuse(f"{what} is NaT")
    seconds, rest = divmod(delta.value, _NS)
    if rest:
        raise refuse(f"{what} {delta} is not a whole number of seconds")
    if not 0 <= seconds <= MAX_SECONDS:
        raise refuse(f"{what} {delta} lies outside 0 to {MAX_SECONDS} seconds")
    return seconds


def _offset_delta(value):
    try:
        offset = to_offset(value)
    except ValueError:
        if isinstance(value, str):
            return pd.Timedelta(value)  # "1 days 02:00:00" and the like
        raise
    if not isinstance(offset, pd.offsets.Tick):
        raise ValueError(f"{offset.freqstr} has no fixed length")
    return pd.Timedelta(offset)


def utc_index(seconds, name="time"):
    """Unix seconds as a UTC DatetimeIndex."""
    return pd.DatetimeIndex(pd.to_datetime(np.asarray(seconds, dtype=np.int64), unit="s", utc=True), name=name)


def utc_times(seconds):
    """Unix seconds as UTC times, the interface's "no time" (-1) as NaT."""
    seconds = np.asarray(seconds, dtype=np.int64)
    times = seconds.astype("datetime64[s]")
    times[seconds == -1] = np.datetime64("NaT")
    return pd.DatetimeIndex(times).tz_localize("UTC")
