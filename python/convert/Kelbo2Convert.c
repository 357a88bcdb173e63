/* The cell loop of the Python client, in C: see Kelbo2Convert.h. */
#include "python/convert/Kelbo2Convert.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "python/convert/ShortestDecimal.h"

/* Makes room for `extra` more bytes and one more length; 0 when memory ran
 * out, with the buffers as they were. */
static int Reserve(kelbo2conv_texts* pTexts, size_t extra) {
    /* Capacity doubles from 4096 until the new bytes fit, so many small appends cost few
       reallocations: with 4000 bytes held and 5000 more wanted, 9000 are needed and 4096 grows
       through 8192 to 16384. */
    if (pTexts->size + extra > pTexts->capacity) {
        size_t capacity = pTexts->capacity ? pTexts->capacity : 4096;
        while (capacity < pTexts->size + extra) capacity *= 2;
        /* The result goes to a local first, because a failed realloc leaves the old block alive
           and pTexts must still own it. */
        char* bytes = (char*)realloc(pTexts->bytes, capacity);
        if (!bytes) return 0;
        pTexts->bytes = bytes;
        pTexts->capacity = capacity;
    }
    /* Checked even when extra is 0, since an empty string still takes a length and a position. */
    if (pTexts->count == pTexts->countCapacity) {
        size_t capacity = pTexts->countCapacity ? 2 * pTexts->countCapacity : 256;
        unsigned int* lengths = (unsigned int*)realloc(pTexts->lengths, capacity * sizeof *lengths);
        ptrdiff_t* positions;
        if (!lengths) return 0;
        pTexts->lengths = lengths;
        /* If this second realloc fails, lengths is already larger while countCapacity keeps the
           old value; both arrays hold at least that many entries, so the structure stays
           consistent and can be freed. */
        positions = (ptrdiff_t*)realloc(pTexts->positions, capacity * sizeof *positions);
        if (!positions) return 0;
        pTexts->positions = positions;
        pTexts->countCapacity = capacity;
    }
    return 1;
}

/* Appends the text of one string cell, at `position` of the output: a handle
 * for the cell, its length, then its bytes copied straight into the buffer. */
static int AppendString(const kelbo2conv_api* pApi, kelbo2_vector_struct* hVector, unsigned int uIndex,
                        ptrdiff_t position, kelbo2conv_texts* pTexts, const char** pszFailed) {
    kelbo2_string_struct* hText = NULL;
    unsigned int uLength = 0;
    int status = pApi->vectorGetString(hVector, uIndex, &hText);
    if (status != KELBO2_STATUS_OK) {
        *pszFailed = "kelbo2_vectorGetString";
        return status;
    }
    /* With no buffer this call only asks for the length, so a "too small" status counts as success
       here. */
    status = pApi->stringCopy(hText, NULL, &uLength);
    if (status == KELBO2_STATUS_OK || status == KELBO2_STATUS_BUFFER_TOO_SMALL) {
        /* Reserving also secures the slot in lengths and positions, so nothing can fail once the
           bytes are copied. */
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
    /* Reached on success and failure alike, so the handle is released exactly once. */
    pApi->stringFree(hText);
    /* The size and count advance only now; bytes left by a failed copy lie beyond size and the
       next append overwrites them. */
    if (status == KELBO2_STATUS_OK) {
        pTexts->size += uLength;
        pTexts->lengths[pTexts->count] = uLength;
        pTexts->positions[pTexts->count++] = position;
    }
    return status;
}

/* The value of a cell that holds no float: a quiet NaN whose payload no
 * widened float has (a float's payload lands in the upper bits). */
static double MarkedNaN(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

static int ConvertCell(const kelbo2conv_api* pApi, kelbo2_vector_struct* hVector, unsigned int uIndex,
                       ptrdiff_t i, double* values, unsigned char* types, kelbo2conv_texts* pTexts,
                       const char** pszFailed) {
    kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
    int status = pApi->vectorGetType(hVector, uIndex, &eType);
    if (status != KELBO2_STATUS_OK) {
        *pszFailed = "kelbo2_vectorGetType";
        return status;
    }
    if (types) types[i] = (unsigned char)eType;
    if (eType == KELBO2_VALUE_FLOAT) {
        float fValue = 0;
        status = pApi->vectorGetFloat(hVector, uIndex, &fValue);
        if (status != KELBO2_STATUS_OK) *pszFailed = "kelbo2_vectorGetFloat";
        values[i] = kelbo2conv_floatToDecimalDouble(fValue);
    } else if (eType == KELBO2_VALUE_STRING) {
        /* The marker is set before the append, so the value buffer shows a string cell even if its
           text fails. */
        values[i] = MarkedNaN(KELBO2CONV_STRING_BITS);
        status = AppendString(pApi, hVector, uIndex, i, pTexts, pszFailed);
    } else {
        /* Every type other than float and string gets the null marker; types, when given, still
           holds the type as reported. */
        values[i] = MarkedNaN(KELBO2CONV_NULL_BITS);
    }
    return status;
}

/* Work stops at the first failure. With freeEach, the vectors before it are already freed and
   their slots null, while the failing one and those after it remain for kelbo2conv_vectorsFree to
   release. */
int kelbo2conv_cells(const kelbo2conv_api* pApi, kelbo2_vector_struct** phVectors, size_t nVectors,
                     unsigned int nCells, double* values, unsigned char* types, ptrdiff_t vectorStride,
                     ptrdiff_t cellStride, int freeEach, kelbo2conv_texts* pTexts, const char** pszFailed) {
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
            /* The strides choose the layout: cell 4 of vector 2 goes to 2 * 1 + 4 * 10 = 42 with
               strides 1 and 10, and to 2 * 5 + 4 * 1 = 14 with strides 5 and 1. Casting before
               multiplying keeps the arithmetic signed and at pointer width. */
            const ptrdiff_t i = (ptrdiff_t)v * vectorStride + (ptrdiff_t)c * cellStride;
            status = ConvertCell(pApi, hVector, c, i, values, types, pTexts, pszFailed);
            if (status != KELBO2_STATUS_OK) return status;
        }
        if (freeEach) {
            pApi->vectorFree(hVector);
            phVectors[v] = NULL;
        }
    }
    return KELBO2_STATUS_OK;
}

void kelbo2conv_floats(const float* source, double* target, size_t n) {
    size_t i;
    /* Doubles are wider than floats, so target must not share memory with source: writing one
       element would overwrite floats not yet read. */
    for (i = 0; i < n; ++i) target[i] = kelbo2conv_floatToDecimalDouble(source[i]);
}

void kelbo2conv_textsFree(kelbo2conv_texts* pTexts) {
    free(pTexts->bytes);
    free(pTexts->lengths);
    free(pTexts->positions);
    /* Zeroed, the structure can be filled again, as realloc of a null pointer allocates afresh. */
    memset(pTexts, 0, sizeof *pTexts);
}

void kelbo2conv_vectorsFree(const kelbo2conv_api* pApi, kelbo2_vector_struct** phVectors, size_t nVectors) {
    size_t v;
    for (v = 0; v < nVectors; ++v) {
        if (phVectors[v]) pApi->vectorFree(phVectors[v]);
        phVectors[v] = NULL;
    }
}
