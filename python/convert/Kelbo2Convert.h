/*
 * Kelbo2Convert.h -- whole-vector conversion for the Python client.
 *
 * Reading a vector cell by cell from Python costs a foreign call per cell,
 * which dominates a read of a million cells.  This small library does the
 * cell loop in C: it turns the cells of many vectors into a buffer of doubles
 * and a buffer of cell types at once, and gathers the bytes of the string
 * cells in one growing buffer.
 *
 * It links nothing of the plug-in: the caller hands it the plug-in's own
 * exported functions in a kelbo2conv_api table, so the plug-in keeps its 41
 * exports and this library works with whichever plug-in file was loaded.
 */
#ifndef KELBO2_CONVERT_H
#define KELBO2_CONVERT_H

#include <stddef.h>
#include <stdint.h>

#include "kelbo2.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define KELBO2CONV_API __declspec(dllexport)
#else
#define KELBO2CONV_API __attribute__((visibility("default")))
#endif

/* The plug-in functions the conversion calls, taken from the loaded plug-in. */
typedef struct kelbo2conv_api {
    kelbo2_status_enum(KELBO2_CALL* vectorGetLength)(kelbo2_vector_struct*, unsigned int*);
    kelbo2_status_enum(KELBO2_CALL* vectorGetType)(kelbo2_vector_struct*, unsigned int, kelbo2_value_type_enum*);
    kelbo2_status_enum(KELBO2_CALL* vectorGetFloat)(kelbo2_vector_struct*, unsigned int, float*);
    kelbo2_status_enum(KELBO2_CALL* vectorGetString)(kelbo2_vector_struct*, unsigned int, kelbo2_string_struct**);
    kelbo2_status_enum(KELBO2_CALL* stringCopy)(kelbo2_string_struct*, char*, unsigned int*);
    kelbo2_status_enum(KELBO2_CALL* stringFree)(kelbo2_string_struct*);
    kelbo2_status_enum(KELBO2_CALL* vectorFree)(kelbo2_vector_struct*);
} kelbo2conv_api;

/* The bytes of the string cells met so far, one after another, the length
 * of each and the index of its cell in the output buffers.  Start it zeroed;
 * free it with kelbo2conv_textsFree. */
typedef struct kelbo2conv_texts {
    char* bytes;
    size_t size;
    size_t capacity;
    unsigned int* lengths;
    ptrdiff_t* positions;
    size_t count;
    size_t countCapacity;
} kelbo2conv_texts;

/* The bits of the value of a null cell and of a string cell: quiet NaNs whose
 * payloads no float cell has, so that the value buffer alone tells the three
 * kinds of cell apart. */
#define KELBO2CONV_NULL_BITS UINT64_C(0x7ff8000000000001)
#define KELBO2CONV_STRING_BITS UINT64_C(0x7ff8000000000002)

/* Not a status of the plug-in: a vector had another number of cells than the
 * caller expected. */
#define KELBO2CONV_WRONG_LENGTH 100

/* Converts nCells cells of each of the nVectors vectors.  Cell c of vector v
 * goes to index i = v * vectorStride + c * cellStride: values[i] receives,
 * for a float cell, the double nearest the shortest decimal that reads back as
 * the cell's value (82.469, not its exact widening 82.46900177; NaN and the
 * infinities as they are), KELBO2CONV_NULL_BITS for a null cell and
 * KELBO2CONV_STRING_BITS for a string cell; types[i] receives the cell's
 * kelbo2_value_type_enum unless types is null.  The bytes of each string
 * cell are appended to *pTexts with i, in the order v ascending, then c
 * ascending.  With freeEach, each vector is freed and its slot set to null as
 * soon as its cells are converted, so that its memory serves the next ones.
 * Returns KELBO2_STATUS_OK, or the status of the first plug-in call that
 * failed with its name in *pszFailed (KELBO2_STATUS_ERROR and "malloc" when
 * memory ran out, KELBO2CONV_WRONG_LENGTH and "kelbo2_vectorGetLength" when a
 * vector's length is not nCells).  Without freeEach no vector is freed. */
KELBO2CONV_API int kelbo2conv_cells(const kelbo2conv_api* pApi, kelbo2_vector_struct** phVectors,
                                    size_t nVectors, unsigned int nCells, double* values, unsigned char* types,
                                    ptrdiff_t vectorStride, ptrdiff_t cellStride, int freeEach,
                                    kelbo2conv_texts* pTexts, const char** pszFailed);

/* target[i] is the double nearest the shortest decimal of source[i], as
 * kelbo2conv_cells gives a float cell. */
KELBO2CONV_API void kelbo2conv_floats(const float* source, double* target, size_t n);

/* Frees the buffers of *pTexts and zeroes it. */
KELBO2CONV_API void kelbo2conv_textsFree(kelbo2conv_texts* pTexts);

/* Frees each of the nVectors vectors that is not null and sets its slot to
 * null, so that a second call frees nothing twice. */
KELBO2CONV_API void kelbo2conv_vectorsFree(const kelbo2conv_api* pApi, kelbo2_vector_struct** phVectors,
                                           size_t nVectors);

#ifdef __cplusplus
}
#endif

#endif /* KELBO2_CONVERT_H */
