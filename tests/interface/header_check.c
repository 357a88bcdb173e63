/* Compiled as C99 with every warning as an error: the public header must be
 * plain C, and every function must be callable from C.  Each function is
 * called once with arguments that its tests refuse (or, for the functions
 * that test nothing, with null handles), and the program fails on the first
 * unexpected status. */
#include <stdio.h>

#include "kelbo2.h"

/* The interface's times are exactly 32 bits wide. */
typedef char time_is_32_bits[(sizeof(kelbo2_long) == 4) ? 1 : -1];

/* Each function has a pointer type of its own, named after it with the
 * suffix _fn, and the header lists every name: a pointer type that does not
 * match its function fails to compile here, and the count shows that the list
 * leaves none out. */
struct typed_functions {
#define MEMBER(name) kelbo2_##name##_fn name;
    KELBO2_FOR_EACH_FUNCTION(MEMBER)
#undef MEMBER
};

static const struct typed_functions typed = {
#define POINTER(name) kelbo2_##name,
    KELBO2_FOR_EACH_FUNCTION(POINTER)
#undef POINTER
};

typedef char one_pointer_type_per_function[(sizeof(struct typed_functions) == 41 * sizeof(kelbo2_initialize_fn)) ? 1 : -1];

static int failures = 0;

static void expect(const char* what, kelbo2_status_enum actual, kelbo2_status_enum expected) {
    if (actual != expected) {
        fprintf(stderr, "%s: status %d, expected %d\n", what, (int)actual, (int)expected);
        ++failures;
    }
}

#define INVALID KELBO2_STATUS_INVALID_ARGUMENT

int main(void) {
    kelbo2_string_struct* hString = NULL;
    kelbo2_vector_struct* hVector = NULL;
    kelbo2_long timeValue = 0;
    unsigned int uValue = 0;
    float fValue = 0.0f;
    kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
    char buffer[8];
    (void)sizeof(time_is_32_bits);
    (void)sizeof(one_pointer_type_per_function);

    expect("initialize", typed.initialize(), KELBO2_STATUS_OK);
    expect("getIdentity", kelbo2_getIdentity(NULL), INVALID);
    expect("updateConfiguration", kelbo2_updateConfiguration(NULL, &hString), INVALID);
    expect("connectionOpen", kelbo2_connectionOpen(NULL, NULL), INVALID);
    expect("connectionClose", kelbo2_connectionClose(NULL), KELBO2_STATUS_OK);
    expect("connectionGetNumNodes", kelbo2_connectionGetNumNodes(NULL, &uValue), INVALID);
    expect("connectionGetNode", kelbo2_connectionGetNode(NULL, 0, NULL), INVALID);
    expect("connectionGetCurrentTime", kelbo2_connectionGetCurrentTime(NULL, &timeValue), INVALID);
    expect("connectionReadCurrentData", kelbo2_connectionReadCurrentData(NULL, NULL, 0, &hVector), INVALID);
    expect("connectionReadHistoricalData", kelbo2_connectionReadHistoricalData(NULL, NULL, 0, 0, &hVector),
           INVALID);
    expect("connectionReadHistoricalDataEx",
           kelbo2_connectionReadHistoricalDataEx(NULL, NULL, 0, 0, 0, 0, &hVector), INVALID);
    expect("connectionReadBatchData", kelbo2_connectionReadBatchData(NULL, NULL, 0, "b", &hVector), INVALID);
    expect("connectionReadBatchDataEx", kelbo2_connectionReadBatchDataEx(NULL, NULL, 0, "b", 0, &hVector),
           INVALID);
    expect("connectionReadDiscreteData", kelbo2_connectionReadDiscreteData(NULL, NULL, 0, "b", 0, &hVector),
           INVALID);
    expect("connectionWriteHistoricalData", kelbo2_connectionWriteHistoricalData(NULL, NULL, 0, -1, NULL),
           KELBO2_STATUS_NOT_SUPPORTED);
    expect("connectionWriteHistoricalDataEx",
           kelbo2_connectionWriteHistoricalDataEx(NULL, NULL, 0, -1, -1, 0, NULL), KELBO2_STATUS_NOT_SUPPORTED);
    expect("connectionWriteBatchData", kelbo2_connectionWriteBatchData(NULL, NULL, 0, NULL, NULL),
           KELBO2_STATUS_NOT_SUPPORTED);
    expect("connectionWriteBatchDataEx", kelbo2_connectionWriteBatchDataEx(NULL, NULL, 0, NULL, -1, NULL),
           KELBO2_STATUS_NOT_SUPPORTED);
    expect("connectionWriteDiscreteData", kelbo2_connectionWriteDiscreteData(NULL, NULL, 0, NULL, -1, NULL),
           KELBO2_STATUS_NOT_SUPPORTED);
    expect("nodeGetName", kelbo2_nodeGetName(NULL, &hString), INVALID);
    expect("nodeGetNumNodes", kelbo2_nodeGetNumNodes(NULL, &uValue), INVALID);
    expect("nodeGetNode", kelbo2_nodeGetNode(NULL, 0, NULL), INVALID);
    expect("nodeGetNumTags", kelbo2_nodeGetNumTags(NULL, &uValue), INVALID);
    expect("nodeGetTag", kelbo2_nodeGetTag(NULL, 0, NULL), INVALID);
    expect("nodeGetActiveBatches", kelbo2_nodeGetActiveBatches(NULL, 0, 0, &hVector), INVALID);
    expect("nodeGetBatchTimes", kelbo2_nodeGetBatchTimes(NULL, "b", 0, &timeValue, &timeValue), INVALID);
    expect("tagGetName", kelbo2_tagGetName(NULL, &hString), INVALID);
    expect("tagGetUpdateTime", kelbo2_tagGetUpdateTime(NULL, &timeValue), INVALID);
    expect("vectorCreate", kelbo2_vectorCreate(0, &hVector), INVALID);
    expect("vectorFree", kelbo2_vectorFree(NULL), KELBO2_STATUS_OK);
    expect("vectorGetLength", kelbo2_vectorGetLength(NULL, &uValue), INVALID);
    expect("vectorGetType", kelbo2_vectorGetType(NULL, 0, &eType), INVALID);
    expect("vectorSetNull", kelbo2_vectorSetNull(NULL, 0), INVALID);
    expect("vectorGetString", kelbo2_vectorGetString(NULL, 0, &hString), INVALID);
    expect("vectorSetString", kelbo2_vectorSetString(NULL, 0, "x"), INVALID);
    expect("vectorGetFloat", kelbo2_vectorGetFloat(NULL, 0, &fValue), INVALID);
    expect("vectorSetFloat", kelbo2_vectorSetFloat(NULL, 0, 1.0f), INVALID);
    expect("stringCreate", kelbo2_stringCreate(NULL, &hString), INVALID);
    expect("stringFree", kelbo2_stringFree(NULL), KELBO2_STATUS_OK);
    uValue = sizeof buffer;
    expect("stringCopy", kelbo2_stringCopy(NULL, buffer, &uValue), INVALID);
    expect("uninitialize", typed.uninitialize(), KELBO2_STATUS_OK);

    if (hString != NULL || hVector != NULL) {
        fprintf(stderr, "a refused call wrote an out-parameter\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
