/*
 * ShortestDecimal.h -- a 32-bit float as the decimal a person would write.
 *
 * A float cell widened to double shows its binary noise: 82.469f is
 * 82.46900177001953.  The client hands out instead the shortest decimal that
 * reads back as the same float (82.469), as the double nearest to it, so that
 * the frame prints what the process-data system stores.
 */
#ifndef KELBO2_SHORTEST_DECIMAL_H
#define KELBO2_SHORTEST_DECIMAL_H

#include <stdint.h>

/* The shortest decimal that reads back as a finite, non-zero float: value =
 * digits * 10^exponent, digits of 1 to 9 decimal digits.  Of several
 * decimals of that length, the nearest to the float; of two equally near, the
 * one with an even last digit. */
typedef struct kelbo2conv_decimal {
    uint32_t digits;
    int32_t exponent;
} kelbo2conv_decimal;

/* The shortest decimal of the float whose bits are `bits` (positive, finite,
 * not zero: the sign bit is ignored). */
kelbo2conv_decimal kelbo2conv_shortestDecimal(uint32_t bits);

/* The double nearest to the decimal (ties to even), exactly rounded. */
double kelbo2conv_decimalToDouble(kelbo2conv_decimal decimal);

/* The double nearest to the shortest decimal of fValue whose nearest double
 * reads back as fValue (through the double, as float32(x) does in numpy).
 * That is the shortest decimal itself for every float but one: the double of
 * 7.038531e-26 lies on the edge of the float's rounding interval and rounds
 * to the neighbour, so that float gets 7.0385307e-26.  Zero, the infinities
 * and NaN as they are. */
double kelbo2conv_floatToDecimalDouble(float fValue);

#endif /* KELBO2_SHORTEST_DECIMAL_H */
