/* The cell loop of the Python client, in C: see Kelbo2Convert.h. */
#include "python/convert/Kelbo2Convert.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Makes room for `extra` more bytes and one more length; 0 when memory ran
 * out, with the buffers as they were. */
static int Reserve(kelbo2conv_texts* pTexts, size_t extra) {
    if (pTexts->size + extra > pTexts->capacity) {
        size_t capacity = pTexts->capacity ? pTexts->capacity : 4096;
        while (capacity < pTexts->size + extra) capacity *= 2;
        char* bytes = (char*)realloc(pTexts->bytes, capacity);
        if (!bytes) return 0;
        pTexts->bytes = bytes;
        pTexts->capacity = capacity;
    }
    if (pTexts->count == pTexts->countCapacity) {
        size_t capacity = pTexts->countCapacity ? 2 * pTexts->countCapacity : 256;
        unsigned int* lengths = (unsigned int*)realloc(pTexts->lengths, capacity * sizeof *lengths);
        if (!lengths) return 0;
        pTexts->lengths = lengths;
        pTexts->countCapacity = capacity;
    }
    return 1;
}

/* Appends the text of one string cell: a handle for the cell, its length,
 * then its bytes copied straight into the buffer. */
static int AppendString(const kelbo2conv_api* pApi, kelbo2_vector_struct* hVector, unsigned int uIndex,
                        kelbo2conv_texts* pTexts, const char** pszFailed) {
    kelbo2_string_struct* hText = NULL;
    unsigned int uLength = 0;
    int status = pApi->vectorGetString(hVector, uIndex, &hText);
    if (status != KELBO2_STATUS_OK) {
        *pszFailed = "kelbo2_vectorGetString";
        return status;
    }
    status = pApi->stringCopy(hText, NULL, &uLength);
    if (status == KELBO2_STATUS_OK || status == KELBO2_STATUS_BUFFER_TOO_SMALL) {
        if (!Reserve(pTexts, uLength)) {
            status = KELBO2_STATUS_ERROR;
            *pszFailed = "malloc";
        } else if (uLength > 0) {
            status = pApi->stringCopy(hText, pTexts->bytes + pTexts->size, &uLength);
            if (status != KELBO2_STATUS_OK) *pszFailed = "kelbo2_stringCopy";
        } else {
            status = KELBO2_STATUS_OK;
        }
    } else {
        *pszFailed = "kelbo2_stringCopy";
    }
    pApi->stringFree(hText);
    if (status == KELBO2_STATUS_OK) {
        pTexts->size += uLength;
        pTexts->lengths[pTexts->count++] = uLength;
    }
    return status;
}

/* The double nearest the shortest decimal (of 6 to 9 significant digits)
 * that reads back as fValue: 82.469f becomes 82.469, not 82.46900177.  The
 * n-digit rounding is m / 10^k or m * 10^k with m and the power exact, so the
 * division or product rounds once; a rounding that does not read back as
 * fValue tries one digit more, and the exact widening is the last resort. */
static double DecimalValue(float fValue) {
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double value = fValue;
    int digits;
    int exponent;
    /* Zero, NaN and the infinities stay as they are. */
    if (value == 0 || !(fabs(value) <= FLT_MAX)) return value;
    exponent = (int)floor(log10(fabs(value)));
    for (digits = 6; digits <= 9; ++digits) {
        const int decimals = digits - 1 - exponent;
        double rounded;
        if (decimals >= 0 && decimals <= 22) {
            rounded = nearbyint(value * kPowers[decimals]) / kPowers[decimals];
        } else if (decimals < 0 && decimals >= -22) {
            rounded = nearbyint(value / kPowers[-decimals]) * kPowers[-decimals];
        } else {
            break;
        }
        if ((float)rounded == fValue) return rounded;
    }
    return value;
}

static int ConvertCell(const kelbo2conv_api* pApi, kelbo2_vector_struct* hVector, unsigned int uIndex,
                       double* pValue, unsigned char* pType, kelbo2conv_texts* pTexts, const char** pszFailed) {
    kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
    int status = pApi->vectorGetType(hVector, uIndex, &eType);
    if (status != KELBO2_STATUS_OK) {
        *pszFailed = "kelbo2_vectorGetType";
        return status;
    }
    *pType = (unsigned char)eType;
    *pValue = NAN;
    if (eType == KELBO2_VALUE_FLOAT) {
        float fValue = 0;
        status = pApi->vectorGetFloat(hVector, uIndex, &fValue);
        if (status != KELBO2_STATUS_OK) *pszFailed = "kelbo2_vectorGetFloat";
        *pValue = DecimalValue(fValue);
    } else if (eType == KELBO2_VALUE_STRING) {
        status = AppendString(pApi, hVector, uIndex, pTexts, pszFailed);
    }
    return status;
}

int kelbo2conv_cells(const kelbo2conv_api* pApi, kelbo2_vector_struct* const* phVectors, size_t nVectors,
                     unsigned int nCells, double* values, unsigned char* types, ptrdiff_t vectorStride,
                     ptrdiff_t cellStride, kelbo2conv_texts* pTexts, const char** pszFailed) {
    size_t v;
    for (v = 0; v < nVectors; ++v) {
        kelbo2_vector_struct* hVector = phVectors[v];
        unsigned int uLength = 0;
        unsigned int c;
        int status = pApi->vectorGetLength(hVector, &uLength);
        if (status != KELBO2_STATUS_OK || uLength != nCells) {
            *pszFailed = "kelbo2_vectorGetLength";
            return status != KELBO2_STATUS_OK ? status : KELBO2CONV_WRONG_LENGTH;
        }
        for (c = 0; c < nCells; ++c) {
            const ptrdiff_t i = (ptrdiff_t)v * vectorStride + (ptrdiff_t)c * cellStride;
            status = ConvertCell(pApi, hVector, c, values + i, types + i, pTexts, pszFailed);
            if (status != KELBO2_STATUS_OK) return status;
        }
    }
    return KELBO2_STATUS_OK;
}

void kelbo2conv_textsFree(kelbo2conv_texts* pTexts) {
    free(pTexts->bytes);
    free(pTexts->lengths);
    memset(pTexts, 0, sizeof *pTexts);
}

void kelbo2conv_vectorsFree(const kelbo2conv_api* pApi, kelbo2_vector_struct** phVectors, size_t nVectors) {
    size_t v;
    for (v = 0; v < nVectors; ++v) {
        if (phVectors[v]) pApi->vectorFree(phVectors[v]);
        phVectors[v] = NULL;
    }
}
