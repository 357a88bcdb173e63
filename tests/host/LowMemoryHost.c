/* A host written in C alone, linked without the C++ runtime, that asks for
 * reads far beyond its address space (run it under `ulimit -v`).  Each must
 * answer KELBO2_STATUS_ERROR without ending the process, and a normal read
 * must work afterwards.  The plug-in is loaded by path as any host loads it.
 *
 *   low_memory_host PLUGIN DATABASE
 *
 * The tag read is the first tag of the first child of the first top-level
 * node.  Exit status 0 when every answer is the expected one. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kelbo2.h"

/* One list of entry points drives both macros below: DECLARE makes a function pointer for each
   name and RESOLVE fills it from the library. A function added here is declared and looked up
   without further edits. */
#define FUNCTIONS(X)                                                                                  \
    X(initialize) X(uninitialize) X(connectionOpen) X(connectionClose) X(connectionGetNode)          \
    X(nodeGetNode) X(nodeGetTag) X(connectionReadCurrentData) X(connectionReadHistoricalDataEx)       \
    X(connectionReadBatchDataEx) X(connectionReadDiscreteData) X(vectorFree) X(vectorGetLength)       \
    X(vectorGetType)

/* __typeof__ does not evaluate its operand, so the type comes from the header's declaration and
   the host needs no link-time symbol from the plug-in. */
#define DECLARE(name) static __typeof__(&kelbo2_##name) f_##name;
FUNCTIONS(DECLARE)

static int s_failures = 0;

/* The monotonic clock is not moved by changes to the time of day. Its starting point is arbitrary,
   so only differences between two results mean anything. */
static double Seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* A wrong status is counted and the run goes on, so one run reports on the later reads too. The
   time is printed for the reader and has no influence on the result. */
static void Expect(const char* what, kelbo2_status_enum status, kelbo2_status_enum expected, double seconds) {
    printf("%-44s status %d in %.3f s\n", what, (int)status, seconds);
    if (status != expected) {
        printf("  expected status %d\n", (int)expected);
        ++s_failures;
    }
}

/* The same tag handle, `count` times. */
static kelbo2_tag_struct** Repeat(kelbo2_tag_struct* hTag, size_t count) {
    kelbo2_tag_struct** phTags = malloc(count * sizeof *phTags);
    size_t i;
    /* Exit status 2 keeps a host that could not set up its test apart from status 1, which means
       the plug-in gave a wrong answer. */
    if (phTags == NULL) {
        fprintf(stderr, "the host itself has no room for %zu tag handles\n", count);
        exit(2);
    }
    /* Every slot must hold a real handle, because the count passed to the plug-in covers the whole
       array. The caller frees the array, not the tag it repeats. */
    for (i = 0; i < count; ++i) phTags[i] = hTag;
    return phTags;
}

/* The result has one vector per observation, with a cell for each tag, so the request amounts to
   uTags times uObservations cells. The handle array therefore takes its size from uObservations
   and not from uTags. */
static void HugeHistoricalRead(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* hTag, unsigned int uTags,
                               unsigned int uObservations) {
    char what[64];
    kelbo2_tag_struct** phTags = Repeat(hTag, uTags);
    /* Never touched: the plug-in writes it only with OK. */
    kelbo2_vector_struct** phVectors = malloc((size_t)uObservations * sizeof *phVectors);
    double start;
    kelbo2_status_enum status;
    if (phVectors == NULL) {
        fprintf(stderr, "the host itself has no room for %u vector handles\n", uObservations);
        exit(2);
    }
    snprintf(what, sizeof what, "historical %u x %u", uTags, uObservations);
    start = Seconds();
    status = f_connectionReadHistoricalDataEx(hConnection, phTags, uTags, 1795996800, 60, uObservations, phVectors);
    Expect(what, status, KELBO2_STATUS_ERROR, Seconds() - start);
    /* Only the array is released, since the expected error hands over no vectors. */
    free(phVectors);
    free(phTags);
}

/* Current, batch and discrete reads of so many tags that their cells alone
 * exceed the address space. */
static void HugeReadsByTags(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* hTag) {
    const unsigned int uTags = 100000000u;
    kelbo2_tag_struct** phTags = Repeat(hTag, uTags);
    /* The discrete read fills one vector handle per tag, while the current and batch reads return
       a single vector. With 8-byte pointers each of the two arrays here takes 800 MB, so the
       address space limit must leave the host room for both. */
    kelbo2_vector_struct** phVectors = malloc((size_t)uTags * sizeof *phVectors);
    kelbo2_vector_struct* hVector = NULL;
    double start;
    if (phVectors == NULL) exit(2);
    start = Seconds();
    Expect("current 100000000 tags", f_connectionReadCurrentData(hConnection, phTags, uTags, &hVector),
           KELBO2_STATUS_ERROR, Seconds() - start);
    start = Seconds();
    Expect("batch 100000000 tags", f_connectionReadBatchDataEx(hConnection, phTags, uTags, "B", 1795996800, &hVector),
           KELBO2_STATUS_ERROR, Seconds() - start);
    start = Seconds();
    Expect("discrete 100000000 tags",
           f_connectionReadDiscreteData(hConnection, phTags, uTags, "B", 1795996800, phVectors),
           KELBO2_STATUS_ERROR, Seconds() - start);
    free(phVectors);
    free(phTags);
}

/* Runs on the connection and tag handle that the failed reads used, so it shows that they are
   still usable. A freshly opened connection would not prove that. */
static void NormalReads(kelbo2_connection_struct* hConnection, kelbo2_tag_struct* hTag) {
    /* The size must match the 10 observations requested below, as the plug-in fills one handle for
       each. */
    kelbo2_vector_struct* phVectors[10];
    kelbo2_vector_struct* hVector = NULL;
    kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
    unsigned int uLength = 0, i;
    double start = Seconds();
    kelbo2_status_enum status =
        f_connectionReadHistoricalDataEx(hConnection, &hTag, 1, 1795996800, 600, 10, phVectors);
    Expect("historical 1 x 10 afterwards", status, KELBO2_STATUS_OK, Seconds() - start);
    /* The array is uninitialised until the read answers OK, so its handles may be touched only
       inside this branch. */
    if (status == KELBO2_STATUS_OK) {
        for (i = 0; i < 10; ++i) {
            /* One tag was asked for, so each observation's vector must hold exactly one cell. The
               length is looked at only if the call succeeded, and the vector is freed in either
               case. */
            if (f_vectorGetLength(phVectors[i], &uLength) != KELBO2_STATUS_OK || uLength != 1) ++s_failures;
            f_vectorFree(phVectors[i]);
        }
    }
    start = Seconds();
    status = f_connectionReadCurrentData(hConnection, &hTag, 1, &hVector);
    Expect("current 1 tag afterwards", status, KELBO2_STATUS_OK, Seconds() - start);
    if (status == KELBO2_STATUS_OK) {
        /* This ties the host to its database: the first tag found must have a float as its current
           value. */
        if (f_vectorGetType(hVector, 0, &eType) != KELBO2_STATUS_OK || eType != KELBO2_VALUE_FLOAT) {
            printf("  the current value is not a float\n");
            ++s_failures;
        }
        f_vectorFree(hVector);
    }
}

int main(int argc, char** argv) {
    void* library;
    char configuration[4096];
    kelbo2_connection_struct* hConnection = NULL;
    kelbo2_node_struct* hNode = NULL;
    kelbo2_tag_struct* hTag = NULL;
    if (argc != 3) {
        fprintf(stderr, "usage: %s PLUGIN DATABASE\n", argv[0]);
        return 64;
    }
    /* RTLD_NOW binds undefined symbols at load time, so a missing one is reported here and not in
       the middle of a read. RTLD_LOCAL keeps the plug-in's symbols from being used to resolve
       those of libraries loaded later. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
/* ISO C defines no conversion from the void* of dlsym to a function pointer, so the result is
   stored through a void** instead. For nodeGetTag the joined string is "kelbo2_nodeGetTag". The
   return leaves main, where the macro is expanded. */
#define RESOLVE(name)                                                     \
    *(void**)(&f_##name) = dlsym(library, "kelbo2_" #name);               \
    if (f_##name == NULL) {                                               \
        fprintf(stderr, "the plug-in lacks kelbo2_%s\n", #name);          \
        return 2;                                                         \
    }
    FUNCTIONS(RESOLVE)

    snprintf(configuration, sizeof configuration, "Database=%s", argv[2]);
    f_initialize();
    /* The chain stops at the first failure, so a later call does not receive a handle that was
       never set. The second call passes the top-level node and overwrites hNode with its child. */
    if (f_connectionOpen(configuration, &hConnection) != KELBO2_STATUS_OK ||
        f_connectionGetNode(hConnection, 0, &hNode) != KELBO2_STATUS_OK ||
        f_nodeGetNode(hNode, 0, &hNode) != KELBO2_STATUS_OK || f_nodeGetTag(hNode, 0, &hTag) != KELBO2_STATUS_OK) {
        fprintf(stderr, "cannot open %s and find its first tag\n", argv[2]);
        return 2;
    }
    /* The three requests come to 100 million, 2 billion and 30 billion cells. The last count no
       longer fits in 32 bits. */
    HugeHistoricalRead(hConnection, hTag, 1, 100000000u);
    HugeHistoricalRead(hConnection, hTag, 100, 20000000u);
    HugeHistoricalRead(hConnection, hTag, 300, 100000000u);
    HugeReadsByTags(hConnection, hTag);
    NormalReads(hConnection, hTag);
    f_connectionClose(hConnection);
    f_uninitialize();
    printf("%s\n", s_failures == 0 ? "every answer as expected" : "some answers were wrong");
    return s_failures == 0 ? 0 : 1;
}
