/* The shortest decimal of a float by Ulf Adams' Ryu method ("Ryu: fast
 * float-to-string conversion", PLDI 2018), and its exact rounding to double:
 * see ShortestDecimal.h. */
#include "python/convert/ShortestDecimal.h"

#include <math.h>
#include <string.h>

enum { kMantissaBits = 23, kExponentBias = 127, kPow5InvBits = 59, kPow5Bits = 61 };

/* kPow5InvSplit[q] = floor(2^(Pow5Bits(q) - 1 + 59) / 5^q) + 1 and
 * kPow5Split[i] = floor(5^i / 2^(Pow5Bits(i) - 61)): 5^-q and 5^i as 64-bit
 * fixed-point numbers, each one entry longer than the float range needs. */
static const uint64_t kPow5InvSplit[32] = {
    UINT64_C(576460752303423489), UINT64_C(461168601842738791), UINT64_C(368934881474191033),
    UINT64_C(295147905179352826), UINT64_C(472236648286964522), UINT64_C(377789318629571618),
    UINT64_C(302231454903657294), UINT64_C(483570327845851670), UINT64_C(386856262276681336),
    UINT64_C(309485009821345069), UINT64_C(495176015714152110), UINT64_C(396140812571321688),
    UINT64_C(316912650057057351), UINT64_C(507060240091291761), UINT64_C(405648192073033409),
    UINT64_C(324518553658426727), UINT64_C(519229685853482763), UINT64_C(415383748682786211),
    UINT64_C(332306998946228969), UINT64_C(531691198313966350), UINT64_C(425352958651173080),
    UINT64_C(340282366920938464), UINT64_C(544451787073501542), UINT64_C(435561429658801234),
    UINT64_C(348449143727040987), UINT64_C(557518629963265579), UINT64_C(446014903970612463),
    UINT64_C(356811923176489971), UINT64_C(570899077082383953), UINT64_C(456719261665907162),
    UINT64_C(365375409332725730), UINT64_C(292300327466180584)
};
static const uint64_t kPow5Split[48] = {
    UINT64_C(1152921504606846976), UINT64_C(1441151880758558720), UINT64_C(1801439850948198400),
    UINT64_C(2251799813685248000), UINT64_C(1407374883553280000), UINT64_C(1759218604441600000),
    UINT64_C(2199023255552000000), UINT64_C(1374389534720000000), UINT64_C(1717986918400000000),
    UINT64_C(2147483648000000000), UINT64_C(1342177280000000000), UINT64_C(1677721600000000000),
    UINT64_C(2097152000000000000), UINT64_C(1310720000000000000), UINT64_C(1638400000000000000),
    UINT64_C(2048000000000000000), UINT64_C(1280000000000000000), UINT64_C(1600000000000000000),
    UINT64_C(2000000000000000000), UINT64_C(1250000000000000000), UINT64_C(1562500000000000000),
    UINT64_C(1953125000000000000), UINT64_C(1220703125000000000), UINT64_C(1525878906250000000),
    UINT64_C(1907348632812500000), UINT64_C(1192092895507812500), UINT64_C(1490116119384765625),
    UINT64_C(1862645149230957031), UINT64_C(1164153218269348144), UINT64_C(1455191522836685180),
    UINT64_C(1818989403545856475), UINT64_C(2273736754432320594), UINT64_C(1421085471520200371),
    UINT64_C(1776356839400250464), UINT64_C(2220446049250313080), UINT64_C(1387778780781445675),
    UINT64_C(1734723475976807094), UINT64_C(2168404344971008868), UINT64_C(1355252715606880542),
    UINT64_C(1694065894508600678), UINT64_C(2117582368135750847), UINT64_C(1323488980084844279),
    UINT64_C(1654361225106055349), UINT64_C(2067951531382569187), UINT64_C(1292469707114105741),
    UINT64_C(1615587133892632177), UINT64_C(2019483917365790221), UINT64_C(1262177448353618888)
};

/* ceil(log2(5^e)) for 0 < e < 3529, and 1 for e = 0. */
static int32_t Pow5Bits(int32_t e) { return (int32_t)(((uint32_t)e * 1217359u) >> 19) + 1; }

/* floor(log10(2^e)) and floor(log10(5^e)) for 0 <= e < 1651. */
static uint32_t Log10Pow2(int32_t e) { return ((uint32_t)e * 78913u) >> 18; }
static uint32_t Log10Pow5(int32_t e) { return ((uint32_t)e * 732923u) >> 20; }

static uint32_t Pow5Factor(uint32_t value) {
    uint32_t count = 0;
    while (value % 5 == 0) {
        value /= 5;
        ++count;
    }
    return count;
}

static int MultipleOfPow5(uint32_t value, uint32_t p) { return Pow5Factor(value) >= p; }
static int MultipleOfPow2(uint32_t value, uint32_t p) { return (value & ((1u << p) - 1)) == 0; }

/* (m * factor) >> shift for shift > 32, exact in 64-bit parts. */
static uint32_t MulShift(uint32_t m, uint64_t factor, int32_t shift) {
    const uint64_t low = (uint64_t)m * (uint32_t)factor;
    const uint64_t high = (uint64_t)m * (uint32_t)(factor >> 32);
    return (uint32_t)(((low >> 32) + high) >> (shift - 32));
}

kelbo2conv_decimal kelbo2conv_shortestDecimal(uint32_t bits) {
    const uint32_t ieeeMantissa = bits & ((1u << kMantissaBits) - 1);
    const uint32_t ieeeExponent = (bits >> kMantissaBits) & 0xffu;
    /* The float is m2 * 2^e2, and its rounding interval lies between the
     * neighbours' midpoints: mm, mv, mp are 4 * (m2 - 1/2 or 1/4, m2, m2 + 1/2)
     * in units of 2^e2 (the lower gap is half as wide at a power of two). */
    const int32_t e2 = (ieeeExponent == 0 ? 1 : (int32_t)ieeeExponent) - kExponentBias - kMantissaBits - 2;
    const uint32_t m2 = ieeeExponent == 0 ? ieeeMantissa : (1u << kMantissaBits) | ieeeMantissa;
    const int acceptBounds = (m2 & 1) == 0; /* round to even reads the bounds back as this float */
    const uint32_t mv = 4 * m2;
    const uint32_t mp = 4 * m2 + 2;
    const uint32_t mmShift = ieeeMantissa != 0 || ieeeExponent <= 1;
    const uint32_t mm = 4 * m2 - 1 - mmShift;
    uint32_t vr, vp, vm;
    int32_t e10;
    int vmIsTrailingZeros = 0, vrIsTrailingZeros = 0;
    uint32_t lastRemovedDigit = 0;
    int32_t removed = 0;
    uint32_t output;
    kelbo2conv_decimal decimal;

    /* The three bounds times 10^-e10, rounded down. */
    if (e2 >= 0) {
        const uint32_t q = Log10Pow2(e2);
        const int32_t k = kPow5InvBits + Pow5Bits((int32_t)q) - 1;
        const int32_t i = -e2 + (int32_t)q + k;
        e10 = (int32_t)q;
        vr = MulShift(mv, kPow5InvSplit[q], i);
        vp = MulShift(mp, kPow5InvSplit[q], i);
        vm = MulShift(mm, kPow5InvSplit[q], i);
        if (q != 0 && (vp - 1) / 10 <= vm / 10) {
            /* The loop below removes no digit, but the rounding needs the one
             * removed here. */
            const int32_t l = kPow5InvBits + Pow5Bits((int32_t)(q - 1)) - 1;
            lastRemovedDigit = MulShift(mv, kPow5InvSplit[q - 1], -e2 + (int32_t)q - 1 + l) % 10;
        }
        if (q <= 9) {
            /* At most one of mp, mv and mm is a multiple of 5. */
            if (mv % 5 == 0) {
                vrIsTrailingZeros = MultipleOfPow5(mv, q);
            } else if (acceptBounds) {
                vmIsTrailingZeros = MultipleOfPow5(mm, q);
            } else {
                vp -= (uint32_t)MultipleOfPow5(mp, q);
            }
        }
    } else {
        const uint32_t q = Log10Pow5(-e2);
        const int32_t i = -e2 - (int32_t)q;
        const int32_t k = Pow5Bits(i) - kPow5Bits;
        int32_t j = (int32_t)q - k;
        e10 = (int32_t)q + e2;
        vr = MulShift(mv, kPow5Split[i], j);
        vp = MulShift(mp, kPow5Split[i], j);
        vm = MulShift(mm, kPow5Split[i], j);
        if (q != 0 && (vp - 1) / 10 <= vm / 10) {
            j = (int32_t)q - 1 - (Pow5Bits(i + 1) - kPow5Bits);
            lastRemovedDigit = MulShift(mv, kPow5Split[i + 1], j) % 10;
        }
        if (q <= 1) {
            /* mv has two trailing zero bits, mp one, mm one iff mmShift. */
            vrIsTrailingZeros = 1;
            if (acceptBounds) {
                vmIsTrailingZeros = mmShift == 1;
            } else {
                --vp;
            }
        } else if (q < 31) {
            vrIsTrailingZeros = MultipleOfPow2(mv, q - 1);
        }
    }

    /* Drop digits while the interval still holds a number with fewer. */
    if (vmIsTrailingZeros || vrIsTrailingZeros) {
        while (vp / 10 > vm / 10) {
            vmIsTrailingZeros &= vm % 10 == 0;
            vrIsTrailingZeros &= lastRemovedDigit == 0;
            lastRemovedDigit = vr % 10;
            vr /= 10;
            vp /= 10;
            vm /= 10;
            ++removed;
        }
        if (vmIsTrailingZeros) {
            while (vm % 10 == 0) {
                vrIsTrailingZeros &= lastRemovedDigit == 0;
                lastRemovedDigit = vr % 10;
                vr /= 10;
                vp /= 10;
                vm /= 10;
                ++removed;
            }
        }
        if (vrIsTrailingZeros && lastRemovedDigit == 5 && vr % 2 == 0) {
            lastRemovedDigit = 4; /* exactly ...50..0: round to even */
        }
        output = vr + (uint32_t)((vr == vm && (!acceptBounds || !vmIsTrailingZeros)) || lastRemovedDigit >= 5);
    } else {
        while (vp / 10 > vm / 10) {
            lastRemovedDigit = vr % 10;
            vr /= 10;
            vp /= 10;
            vm /= 10;
            ++removed;
        }
        output = vr + (uint32_t)(vr == vm || lastRemovedDigit >= 5);
    }
    decimal.digits = output;
    decimal.exponent = e10 + removed;
    return decimal;
}

/* --- the double nearest to a decimal ------------------------------------ */

/* Unsigned integers of up to 640 bits, least significant 32 bits first:
 * enough for digits * 5^54 shifted by the widest gap between the decimal's
 * and a double's binary exponents in the float range. */
typedef struct Big {
    uint32_t limbs[20];
    int size;
} Big;

static void BigSet(Big* pBig, uint64_t value) {
    pBig->limbs[0] = (uint32_t)value;
    pBig->limbs[1] = (uint32_t)(value >> 32);
    pBig->size = pBig->limbs[1] ? 2 : 1;
}

static void BigMultiply(Big* pBig, uint32_t factor) {
    uint64_t carry = 0;
    int i;
    for (i = 0; i < pBig->size; ++i) {
        const uint64_t product = (uint64_t)pBig->limbs[i] * factor + carry;
        pBig->limbs[i] = (uint32_t)product;
        carry = product >> 32;
    }
    if (carry) pBig->limbs[pBig->size++] = (uint32_t)carry;
}

static void BigMultiplyPow5(Big* pBig, int32_t n) {
    for (; n >= 13; n -= 13) BigMultiply(pBig, 1220703125u); /* 5^13 */
    if (n > 0) {
        uint32_t factor = 1;
        while (n-- > 0) factor *= 5;
        BigMultiply(pBig, factor);
    }
}

static void BigShiftLeft(Big* pBig, int32_t bits) {
    const int words = (int)(bits / 32);
    const int shift = (int)(bits % 32);
    int i;
    if (shift) {
        uint32_t carry = 0;
        for (i = 0; i < pBig->size; ++i) {
            const uint32_t limb = pBig->limbs[i];
            pBig->limbs[i] = (limb << shift) | carry;
            carry = limb >> (32 - shift);
        }
        if (carry) pBig->limbs[pBig->size++] = carry;
    }
    if (words) {
        memmove(pBig->limbs + words, pBig->limbs, (size_t)pBig->size * sizeof pBig->limbs[0]);
        memset(pBig->limbs, 0, (size_t)words * sizeof pBig->limbs[0]);
        pBig->size += words;
    }
}

static int BigCompare(const Big* pA, const Big* pB) {
    int i;
    if (pA->size != pB->size) return pA->size < pB->size ? -1 : 1;
    for (i = pA->size - 1; i >= 0; --i) {
        if (pA->limbs[i] != pB->limbs[i]) return pA->limbs[i] < pB->limbs[i] ? -1 : 1;
    }
    return 0;
}

/* The sign of digits * 10^exponent - k * 2^f, exactly. */
static int CompareDecimal(kelbo2conv_decimal decimal, uint64_t k, int32_t f) {
    Big a, b;
    const int32_t low = decimal.exponent < f ? decimal.exponent : f;
    BigSet(&a, decimal.digits);
    BigSet(&b, k);
    /* Both sides times 5^-exponent when it is negative, so both are whole
     * numbers times a power of two; then both times 2^-low. */
    if (decimal.exponent >= 0) {
        BigMultiplyPow5(&a, decimal.exponent);
    } else {
        BigMultiplyPow5(&b, -decimal.exponent);
    }
    BigShiftLeft(&a, decimal.exponent - low);
    BigShiftLeft(&b, f - low);
    return BigCompare(&a, &b);
}

/* Moves the estimate `value` one step at a time to the double nearest the
 * decimal, comparing the decimal with the midpoints to its neighbours. */
static double Nearest(kelbo2conv_decimal decimal, double value) {
    for (;;) {
        int e;
        const uint64_t m = (uint64_t)ldexp(frexp(value, &e), 53); /* value = m * 2^(e - 53) */
        const int32_t f = e - 53;
        const int above = CompareDecimal(decimal, 2 * m + 1, f - 1);
        int below;
        if (above > 0 || (above == 0 && (m & 1))) {
            value = nextafter(value, INFINITY);
            continue;
        }
        /* Below a power of two the neighbour is half as far. */
        below = m == (UINT64_C(1) << 52) ? CompareDecimal(decimal, 4 * m - 1, f - 2)
                                         : CompareDecimal(decimal, 2 * m - 1, f - 1);
        if (below < 0 || (below == 0 && (m & 1))) {
            value = nextafter(value, 0.0);
            continue;
        }
        return value;
    }
}

/* Powers of ten up to 1e22 are exact doubles. */
static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/* value * 10^exponent within a few units in the last place. */
static double ScaledByPow10(double value, int32_t exponent) {
    for (; exponent > 22; exponent -= 22) value *= kPowers[22];
    for (; exponent < -22; exponent += 22) value /= kPowers[22];
    return exponent >= 0 ? value * kPowers[exponent] : value / kPowers[-exponent];
}

double kelbo2conv_decimalToDouble(kelbo2conv_decimal decimal) {
    /* digits has at most 30 bits: with an exact power of ten, one product or
     * quotient of exact operands rounds once, which is the exact rounding.
     * Beyond, an estimate is corrected. */
    const double digits = (double)decimal.digits;
    const int32_t exponent = decimal.exponent;
    if (exponent >= 0 && exponent <= 22) return digits * kPowers[exponent];
    if (exponent < 0 && exponent >= -22) return digits / kPowers[-exponent];
    return Nearest(decimal, ScaledByPow10(digits, exponent));
}

/* round(mantissa * 2^exponent2 / 10^scale) to even, from the estimate q. */
static uint32_t RoundedDigits(uint32_t mantissa, int32_t exponent2, int32_t scale, uint32_t q) {
    for (;;) {
        kelbo2conv_decimal half;
        int c;
        half.digits = 2 * q + 1;
        half.exponent = scale;
        /* (q + 1/2) * 10^scale against the value, both doubled. */
        c = CompareDecimal(half, mantissa, exponent2 + 1);
        if (c < 0 || (c == 0 && (q & 1))) {
            ++q;
            continue;
        }
        if (q == 0) return q;
        half.digits = 2 * q - 1;
        c = CompareDecimal(half, mantissa, exponent2 + 1);
        if (c > 0 || (c == 0 && (q & 1))) {
            --q;
            continue;
        }
        return q;
    }
}

/* The shortest decimal, of at least `digits` digits, whose nearest double
 * rounds back to fMagnitude; the nearest of that length to it.  Needed where
 * the shortest decimal lies so close to the edge of the float's rounding
 * interval that its double lands on the edge, and rounding twice, to double
 * and then to float, gives the neighbour (of all floats only 7.038531e-26 is
 * such a case, but the search does not rely on that).  Nine digits always read
 * back, being far nearer the float than the edge. */
static double ReadingBack(float fMagnitude, uint32_t bits, int digits) {
    const uint32_t ieeeExponent = (bits >> kMantissaBits) & 0xffu;
    const uint32_t mantissa = (bits & ((1u << kMantissaBits) - 1)) | (ieeeExponent ? 1u << kMantissaBits : 0);
    const int32_t exponent2 = (ieeeExponent ? (int32_t)ieeeExponent : 1) - kExponentBias - kMantissaBits;
    const int32_t exponent10 = (int32_t)floor(log10((double)fMagnitude));
    for (; digits <= 9; ++digits) {
        kelbo2conv_decimal candidate;
        int32_t scale = exponent10 - digits + 1;
        double estimate = ScaledByPow10((double)fMagnitude, -scale);
        /* log10 may miss by one next to a power of ten. */
        if (estimate >= kPowers[digits]) {
            ++scale;
            estimate = ScaledByPow10((double)fMagnitude, -scale);
        } else if (estimate < kPowers[digits - 1]) {
            --scale;
            estimate = ScaledByPow10((double)fMagnitude, -scale);
        }
        candidate.exponent = scale;
        candidate.digits = RoundedDigits(mantissa, exponent2, scale, (uint32_t)(estimate + 0.5));
        if ((float)kelbo2conv_decimalToDouble(candidate) == fMagnitude) return kelbo2conv_decimalToDouble(candidate);
        /* The next nearest lies on the other side of the float. */
        if (CompareDecimal(candidate, mantissa, exponent2) < 0) {
            ++candidate.digits;
        } else {
            --candidate.digits;
        }
        if ((float)kelbo2conv_decimalToDouble(candidate) == fMagnitude) return kelbo2conv_decimalToDouble(candidate);
    }
    return fMagnitude;
}

static int DigitCount(uint32_t value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

/* The shortest decimal's double when it has at most six digits, found
 * without Ryu's digit loop; 0 when it may have more.  Decimals of six digits
 * lie more than 2^23 / 10^6 > 8 rounding intervals of a float apart, so a
 * six-digit rounding that reads back is the only decimal of six digits or
 * fewer in the interval: the shortest, with zeros after it.  (At seven
 * digits the factor can fall below 1.)  The rounding need not be exact, only
 * checked. */
static double SixDigits(float fMagnitude, uint32_t bits) {
    const int32_t binary = (int32_t)((bits >> kMantissaBits) & 0xffu) - kExponentBias; /* 2^binary <= value */
    /* floor(log10(2^binary)): 10^estimate <= value < 10^(estimate + 2) */
    const int32_t estimate = binary >= 0 ? (int32_t)Log10Pow2(binary) : -(int32_t)Log10Pow2(-binary) - 1;
    int32_t scale = 5 - estimate;
    double scaled, rounded, value;
    if (scale < -21 || scale > 22) return 0;
    scaled = scale >= 0 ? (double)fMagnitude * kPowers[scale] : (double)fMagnitude / kPowers[-scale];
    if (scaled >= 999999.5) {
        --scale;
        scaled = scale >= 0 ? (double)fMagnitude * kPowers[scale] : (double)fMagnitude / kPowers[-scale];
    }
    rounded = (double)(int64_t)(scaled + 0.5);
    if (rounded < 100000 || rounded > 999999) return 0;
    value = scale >= 0 ? rounded / kPowers[scale] : rounded * kPowers[-scale];
    return (float)value == fMagnitude ? value : 0;
}

double kelbo2conv_floatToDecimalDouble(float fValue) {
    uint32_t bits;
    kelbo2conv_decimal decimal;
    double magnitude;
    if (fValue == 0 || !(fabsf(fValue) <= 3.40282347e38f)) return fValue;
    memcpy(&bits, &fValue, sizeof bits);
    magnitude = (bits & 0x7f800000u) ? SixDigits(fabsf(fValue), bits) : 0;
    if (magnitude == 0) {
        decimal = kelbo2conv_shortestDecimal(bits);
        magnitude = kelbo2conv_decimalToDouble(decimal);
        if ((float)magnitude != fabsf(fValue)) {
            magnitude = ReadingBack(fabsf(fValue), bits, DigitCount(decimal.digits));
        }
    }
    return (bits >> 31) ? -magnitude : magnitude;
}
