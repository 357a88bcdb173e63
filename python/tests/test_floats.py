"""Float cells become the double of the shortest decimal that reads back as
the same 32-bit value, over the whole range of floats."""
import math

import numpy as np
import pytest

import kelbo2
from kelbo2 import _cells, _plugin


@pytest.fixture(scope="module")
def plugin():
    return _plugin.load()


def floats_of(bits):
    return np.asarray(bits, dtype=np.uint32).view(np.float32)


def reference(value):
    """The double the client should give a float, worked out in Python:
    numpy's shortest repr, unless its double rounds to another float on the
    way back; then the nearest decimal of that length or longer that reads
    back through the double."""
    value = np.float32(value)
    text = repr(value)
    if np.float32(float(text)) == value:
        return float(text)
    digits = len(text.split("e")[0].replace("-", "").replace(".", "").strip("0"))
    for precision in range(digits, 10):
        nearest = f"{float(value):.{precision - 1}e}"  # exact: Python rounds the exact value
        mantissa, exponent = nearest.split("e")
        scaled = int(mantissa.replace(".", ""))
        above = float(value) > float(nearest)
        for candidate in (scaled, scaled + 1 if above else scaled - 1):
            decimal = float(f"{candidate}e{int(exponent) - precision + 1}")
            if np.float32(decimal) == value:
                return decimal
    raise AssertionError(f"no decimal reads back as {value!r}")


def structured_bits():
    """Every exponent with the mantissas at its edges and a few inside,
    subnormals included, and the largest float."""
    mantissas = [0, 1, 2, 3, 0x400000, 0x7FFFFE, 0x7FFFFF, 0x123456, 0x654321, 0x3FFFFF]
    bits = [(exponent << 23) | mantissa for exponent in range(255) for mantissa in mantissas]
    return np.array(bits + [0x7F7FFFFF, 0x00800000, 0x007FFFFF, 0x00000001], dtype=np.uint32)


def test_every_exponent_and_the_edges_of_the_range(plugin):
    source = floats_of(structured_bits())
    got = _cells.floats(plugin, source)
    expected = np.array([reference(x) for x in source])
    assert np.array_equal(got.view(np.uint64), expected.view(np.uint64))
    assert (got.astype(np.float32) == source).all()
    # The issue's own examples: the shortest decimal, not the exact widening.
    largest, smallest, tiny_normal = _cells.floats(plugin, floats_of([0x7F7FFFFF, 1, 0x00800000]))
    assert (largest, smallest, tiny_normal) == (3.4028235e38, 1e-45, 1.1754944e-38)
    assert repr(largest) == "3.4028235e+38" and float(np.float32(largest)) == 3.4028234663852886e+38


def test_powers_of_ten_and_everyday_values(plugin):
    values = [10.0**e for e in range(-45, 39)] + [82.469, 0.1, 0.3, 1 / 3, 2 / 3, 123456.7, 9999999.0, 16777216.0,
                                                  16777217.0, 1e7, 0.99, 5.41, 22.041]
    source = np.array(values, dtype=np.float32)
    got = _cells.floats(plugin, source)
    assert got.tolist() == [reference(x) for x in source]
    assert _cells.floats(plugin, np.float32([82.469, 0.1, 1e30, 1e-20])).tolist() == [82.469, 0.1, 1e30, 1e-20]


def test_a_few_million_random_bit_patterns_match_numpy_and_read_back(plugin):
    rng = np.random.default_rng(20261201)
    source = rng.integers(0, 2**32, 3_000_000, dtype=np.uint64).astype(np.uint32).view(np.float32)
    source = source[np.isfinite(source)]
    got = _cells.floats(plugin, source)
    assert (got.astype(np.float32) == source).all(), "every double reads back as its float"
    shortest = source.astype(str).astype(np.float64)  # numpy's shortest repr, parsed exactly
    differ = np.flatnonzero(got.view(np.uint64) != shortest.view(np.uint64))
    # Only where numpy's decimal does not read back through the double.
    assert (shortest[differ].astype(np.float32) != source[differ]).all()
    assert [got[i] for i in differ] == [reference(source[i]) for i in differ]
    # Negative floats mirror the positive ones.
    assert np.array_equal(_cells.floats(plugin, -source), -got)


def test_the_one_float_whose_shortest_decimal_does_not_read_back_through_a_double(plugin):
    value = floats_of([0x15AE43FD])[0]
    assert repr(value) == "7.038531e-26" and np.float32(7.038531e-26) != value
    got = _cells.floats(plugin, [value])[0]
    assert got == 7.0385307e-26 and np.float32(got) == value


def test_zero_infinity_and_nan_stay_as_they_are(plugin):
    got = _cells.floats(plugin, np.array([0.0, -0.0, np.inf, -np.inf, np.nan], dtype=np.float32))
    assert got[0] == 0 and math.copysign(1, got[0]) == 1 and math.copysign(1, got[1]) == -1
    assert got[2] == math.inf and got[3] == -math.inf and math.isnan(got[4])


EXTREMES = [3.4028234663852886e38, -3.4028234663852886e38, 1.401298464324817e-45, 1.1754943508222875e-38,
            1e30, 1e-20, 7.038530691851209e-26, 82.46900177001953]


def test_extreme_floats_come_through_the_plugin_as_their_shortest_decimals(plugin, scenario):
    tags = [{"name": f"F{i}", "type": "float", "value": v, "history": {"constant": v}}
            for i, v in enumerate(EXTREMES)]
    with kelbo2.connect(scenario([{"name": "Werk", "tags": tags}])) as connection:
        paths = connection.tags()
        current = connection.current(paths)["value"].tolist()
        history = connection.history(paths, "2026-11-30T00:00:00Z", interval="1h", count=2)
    expected = [reference(v) for v in EXTREMES]
    assert current == expected and history.iloc[1].tolist() == expected
    assert current[:3] == [3.4028235e38, -3.4028235e38, 1e-45]
