/*
 * The C side of the pandas client's benchmark: a plain host that loads the
 * plug-in by path, takes the first N tags of the tree in listing order
 * (a node's tags before its child nodes) and times the historical read of
 * N tags x P points as a host does it: one kelbo2_connectionReadHistoricalDataEx,
 * every cell read into a float buffer (string cells copied out), every
 * vector freed.
 *
 *   kelbo2-history-host PLUGIN DATABASE TAGS POINTS START INTERVAL
 *
 * prints "ready" once connected, then reads one timed read for each line on
 * standard input and prints its seconds, so that the benchmark can take
 * turns between this host and the client with both kept warm.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kelbo2.h"

/* Loads the plug-in at run time, reads a block of history through its C functions several times
   and prints the fastest run. Load fills the static table of function pointers that all later
   calls go through, so it has to come first. main then opens the database, gathers the wanted tags
   with CollectTags and hands them to TimedRead once per repeat, reusing the same buffers. A failed
   step that is checked ends the process through Fail, so the code has no paths for partial
   results. */
typedef kelbo2_status_enum (*Nullary)(void);
typedef kelbo2_status_enum (*Open)(const char*, kelbo2_connection_struct**);
typedef kelbo2_status_enum (*Close)(kelbo2_connection_struct*);
typedef kelbo2_status_enum (*ConnectionCount)(kelbo2_connection_struct*, unsigned int*);
typedef kelbo2_status_enum (*ConnectionNode)(kelbo2_connection_struct*, unsigned int, kelbo2_node_struct**);
typedef kelbo2_status_enum (*NodeCount)(kelbo2_node_struct*, unsigned int*);
typedef kelbo2_status_enum (*NodeNode)(kelbo2_node_struct*, unsigned int, kelbo2_node_struct**);
typedef kelbo2_status_enum (*NodeTag)(kelbo2_node_struct*, unsigned int, kelbo2_tag_struct**);
/* The last three arguments are the interval, the number of points and an output array with one
   vector slot per point. */
typedef kelbo2_status_enum (*ReadHistory)(kelbo2_connection_struct*, kelbo2_tag_struct* const*, unsigned int,
                                          kelbo2_long, kelbo2_long, unsigned int, kelbo2_vector_struct**);
typedef kelbo2_status_enum (*VectorLength)(kelbo2_vector_struct*, unsigned int*);
typedef kelbo2_status_enum (*VectorType)(kelbo2_vector_struct*, unsigned int, kelbo2_value_type_enum*);
typedef kelbo2_status_enum (*VectorFloat)(kelbo2_vector_struct*, unsigned int, float*);
typedef kelbo2_status_enum (*VectorString)(kelbo2_vector_struct*, unsigned int, kelbo2_string_struct**);
typedef kelbo2_status_enum (*StringCopy)(kelbo2_string_struct*, char*, unsigned int*);
typedef kelbo2_status_enum (*OneHandle)(void*);

/* The pointers are null until Load has run and do not change afterwards. */
static struct {
    Nullary initialize, uninitialize;
    Open open;
    Close close;
    ConnectionCount connectionNodes;
    ConnectionNode connectionNode;
    NodeCount nodeNodes, nodeTags;
    NodeNode nodeNode;
    NodeTag nodeTag;
    ReadHistory readHistory;
    VectorLength vectorLength;
    VectorType vectorType;
    VectorFloat vectorFloat;
    VectorString vectorString;
    StringCopy stringCopy;
    OneHandle stringFree, vectorFree;
} api;

/* Does not return, so code after a failed check can rely on the checked condition. Open handles
   and memory are left to the end of the process. */
static void Fail(const char* what) {
    fprintf(stderr, "kelbo2-history-host: %s failed\n", what);
    exit(1);
}

static void Check(kelbo2_status_enum status, const char* what) {
    if (status != KELBO2_STATUS_OK) Fail(what);
}

/* A missing function stops the program here under its own name, so the result is never null. */
static void* Symbol(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol) Fail(name);
    return symbol;
}

static void Load(const char* path) {
    /* RTLD_NOW resolves the library's functions at load time, so an unresolved one fails here and
       lazy binding adds nothing to the timed reads. The library is not closed again, which keeps
       the copied addresses valid until exit. */
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) Fail(dlerror());
    /* POSIX guarantees that a function's address survives the round trip
     * through void*; the copy keeps -Wpedantic quiet about it. */
#define BIND(field, name)                           \
    do {                                            \
        void* address = Symbol(library, name);      \
        memcpy(&api.field, &address, sizeof address); \
    } while (0)
    /* The copy goes through void*, so the compiler cannot check a name against its field. Each
       field's signature has to match the function it is paired with. */
    BIND(initialize, "kelbo2_initialize");
    BIND(uninitialize, "kelbo2_uninitialize");
    BIND(open, "kelbo2_connectionOpen");
    BIND(close, "kelbo2_connectionClose");
    BIND(connectionNodes, "kelbo2_connectionGetNumNodes");
    BIND(connectionNode, "kelbo2_connectionGetNode");
    BIND(nodeNodes, "kelbo2_nodeGetNumNodes");
    BIND(nodeTags, "kelbo2_nodeGetNumTags");
    BIND(nodeNode, "kelbo2_nodeGetNode");
    BIND(nodeTag, "kelbo2_nodeGetTag");
    BIND(readHistory, "kelbo2_connectionReadHistoricalDataEx");
    BIND(vectorLength, "kelbo2_vectorGetLength");
    BIND(vectorType, "kelbo2_vectorGetType");
    BIND(vectorFloat, "kelbo2_vectorGetFloat");
    BIND(vectorString, "kelbo2_vectorGetString");
    BIND(stringCopy, "kelbo2_stringCopy");
    BIND(stringFree, "kelbo2_stringFree");
    BIND(vectorFree, "kelbo2_vectorFree");
#undef BIND
}

/* Appends the tags of hNode, then of its child nodes, until `wanted`. */
static void CollectTags(kelbo2_node_struct* hNode, kelbo2_tag_struct** phTags, unsigned int* pCount,
                        unsigned int wanted) {
    unsigned int uTags = 0, uNodes = 0, i;
    Check(api.nodeTags(hNode, &uTags), "kelbo2_nodeGetNumTags");
    /* The count is shared by the whole recursion and is both the total so far and the next free
       slot. Testing it before each fetch keeps writes inside the array: with 5 wanted, a node with
       3 tags gives all of them and its child with 4 gives only 2. */
    for (i = 0; i < uTags && *pCount < wanted; ++i) Check(api.nodeTag(hNode, i, &phTags[(*pCount)++]), "kelbo2_nodeGetTag");
    Check(api.nodeNodes(hNode, &uNodes), "kelbo2_nodeGetNumNodes");
    for (i = 0; i < uNodes && *pCount < wanted; ++i) {
        kelbo2_node_struct* hChild = NULL;
        Check(api.nodeNode(hNode, i, &hChild), "kelbo2_nodeGetNode");
        CollectTags(hChild, phTags, pCount, wanted);
    }
}

/* The monotonic clock has an arbitrary starting point, so only the difference between two readings
   means anything. */
static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* One timed read: the call, every cell into the buffers, every vector freed. */
static double TimedRead(kelbo2_connection_struct* hConnection, kelbo2_tag_struct** phTags, unsigned int uTags,
                        kelbo2_long start, kelbo2_long interval, unsigned int uPoints, float* values,
                        char* text, size_t textCapacity) {
    /* The row array is allocated before the clock starts, so this allocation is not part of the
       time. */
    kelbo2_vector_struct** phRows = calloc(uPoints, sizeof *phRows);
    const double begin = Now();
    unsigned int r, t;
    if (!phRows) Fail("calloc");
    Check(api.readHistory(hConnection, phTags, uTags, start, interval, uPoints, phRows),
          "kelbo2_connectionReadHistoricalDataEx");
    for (r = 0; r < uPoints; ++r) {
        unsigned int uLength = 0;
        Check(api.vectorLength(phRows[r], &uLength), "kelbo2_vectorGetLength");
        /* The loop below and the value buffer both count on exactly one cell per tag in every row. */
        if (uLength != uTags) Fail("a row of the wrong length");
        for (t = 0; t < uTags; ++t) {
            kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
            /* The buffer is laid out by tag, turning the rows around: with 1000 points, tag 2 at
               point 5 goes to index 2005. The cast makes the product size_t, so large reads do not
               wrap at 32 bits. */
            float* pValue = &values[(size_t)t * uPoints + r];
            Check(api.vectorType(phRows[r], t, &eType), "kelbo2_vectorGetType");
            *pValue = 0;
            /* Cells that are neither float nor string keep the 0 set above. A string cell leaves 0
               there too, and its text is overwritten by the next one. */
            if (eType == KELBO2_VALUE_FLOAT) {
                Check(api.vectorFloat(phRows[r], t, pValue), "kelbo2_vectorGetFloat");
            } else if (eType == KELBO2_VALUE_STRING) {
                kelbo2_string_struct* hText = NULL;
                /* The capacity is passed by pointer and may come back changed, so it is set again
                   for every string. */
                unsigned int uCapacity = (unsigned int)textCapacity;
                Check(api.vectorString(phRows[r], t, &hText), "kelbo2_vectorGetString");
                Check(api.stringCopy(hText, text, &uCapacity), "kelbo2_stringCopy");
                api.stringFree(hText);
            }
        }
        /* Each row is released as soon as it has been read, and that cost belongs to the measured
           time. */
        api.vectorFree(phRows[r]);
    }
    free(phRows);
    return Now() - begin;
}

int main(int argc, char** argv) {
    kelbo2_connection_struct* hConnection = NULL;
    kelbo2_node_struct* hNode = NULL;
    kelbo2_tag_struct** phTags;
    unsigned int uTags, uPoints, uFound = 0, uTop = 0, i;
    char config[4096];
    char text[4096];
    char line[256];
    float* values;
    if (argc != 7) {
        fprintf(stderr, "usage: %s PLUGIN DATABASE TAGS POINTS START INTERVAL\n", argv[0]);
        return 64;
    }
    uTags = (unsigned int)strtoul(argv[3], NULL, 10);
    uPoints = (unsigned int)strtoul(argv[4], NULL, 10);
    Load(argv[1]);
    api.initialize();
    snprintf(config, sizeof config, "Database=%s", argv[2]);
    Check(api.open(config, &hConnection), "kelbo2_connectionOpen");
    phTags = calloc(uTags, sizeof *phTags);
    values = malloc((size_t)uTags * uPoints * sizeof *values);
    if (!phTags || !values) Fail("malloc");
    Check(api.connectionNodes(hConnection, &uTop), "kelbo2_connectionGetNumNodes");
    for (i = 0; i < uTop && uFound < uTags; ++i) {
        Check(api.connectionNode(hConnection, i, &hNode), "kelbo2_connectionGetNode");
        CollectTags(hNode, phTags, &uFound, uTags);
    }
    if (uFound != uTags) Fail("collecting enough tags");
    printf("ready\n");
    fflush(stdout);
    while (fgets(line, sizeof line, stdin)) {
        const double seconds = TimedRead(hConnection, phTags, uTags, (kelbo2_long)atol(argv[5]),
                                         (kelbo2_long)atol(argv[6]), uPoints, values, text, sizeof text);
        printf("%.6f\n", seconds);
        fflush(stdout);
    }
    free(values);
    free(phTags);
    api.close(hConnection);
    api.uninitialize();
    return 0;
}
