/* host.c -- a host of the OrvidAccess.Kelbo plug-in in plain C99:  host PLUGIN-FILE CONFIGURATION
 * Loads the plug-in by its path, walks the node and tag tree and prints each tag's current value. */
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
typedef HMODULE library_t;
typedef FARPROC symbol_t;
#define LOAD(path) LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH)
#define SYMBOL(lib, name) GetProcAddress(lib, name)
#else
#include <dlfcn.h>
typedef void* library_t;
typedef void* symbol_t;
#define LOAD(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define SYMBOL(lib, name) dlsym(lib, name)
#endif
#include "kelbo2.h"

#define OK KELBO2_STATUS_OK
/* Every function of the plug-in, each in the pointer type the header declares. */
static struct {
#define MEMBER(name) kelbo2_##name##_fn name;
    KELBO2_FOR_EACH_FUNCTION(MEMBER)
} k;

static int resolve(library_t lib) {
    symbol_t symbol;
#define BIND(name) if ((symbol = SYMBOL(lib, "kelbo2_" #name)) == NULL) return 0; \
    memcpy(&k.name, &symbol, sizeof symbol);
    KELBO2_FOR_EACH_FUNCTION(BIND)
    return 1;
}

/* The string's bytes as a C text in buf (empty if they do not fit); frees h. */
static const char* text(kelbo2_string_struct* h, char* buf, unsigned int size) {
    unsigned int n = 0;
    k.stringCopy(h, NULL, &n); /* learns the length */
    if (n >= size || k.stringCopy(h, buf, &n) != OK) n = 0;
    buf[n] = '\0'; k.stringFree(h); return buf;
}

/* Prints the tag's current value: a number, a quoted text or null. */
static void print_current(kelbo2_connection_struct* c, kelbo2_tag_struct* tag) {
    char value[256]; kelbo2_vector_struct* v; kelbo2_string_struct* s;
    kelbo2_value_type_enum type = KELBO2_VALUE_NULL; float f;
    if (k.connectionReadCurrentData(c, &tag, 1, &v) != OK) { printf("(read failed)\n"); return; }
    k.vectorGetType(v, 0, &type);
    if (type == KELBO2_VALUE_FLOAT && k.vectorGetFloat(v, 0, &f) == OK) printf("%g\n", f);
    else if (type == KELBO2_VALUE_STRING && k.vectorGetString(v, 0, &s) == OK)
        printf("\"%s\"\n", text(s, value, sizeof value));
    else printf("null\n");
    k.vectorFree(v);
}

static void walk(kelbo2_connection_struct* c, kelbo2_node_struct* node, int depth) {
    char name[256]; unsigned int i, n = 0;
    kelbo2_node_struct* child; kelbo2_tag_struct* tag; kelbo2_string_struct* s;
    if (k.nodeGetName(node, &s) == OK) printf("%*s%s/\n", 2 * depth, "", text(s, name, sizeof name));
    if (k.nodeGetNumNodes(node, &n) == OK)
        for (i = 0; i < n; ++i) if (k.nodeGetNode(node, i, &child) == OK) walk(c, child, depth + 1);
    if (k.nodeGetNumTags(node, &n) != OK) n = 0;
    for (i = 0; i < n; ++i) {
        if (k.nodeGetTag(node, i, &tag) != OK || k.tagGetName(tag, &s) != OK) continue;
        printf("%*s%s = ", 2 * depth + 2, "", text(s, name, sizeof name));
        print_current(c, tag);
    }
}

int main(int argc, char** argv) {
    kelbo2_connection_struct* c = NULL; kelbo2_node_struct* node;
    unsigned int i, n = 0;
    library_t lib;
    if (argc != 3) { fprintf(stderr, "usage: host PLUGIN-FILE CONFIGURATION\n"); return 64; }
    /* A full path (or one with a directory) names exactly that file. */
    if ((lib = LOAD(argv[1])) == NULL || !resolve(lib)) { fprintf(stderr, "cannot load %s\n", argv[1]); return 1; }
    k.initialize();
    if (k.connectionOpen(argv[2], &c) != OK) { /* the access library's log says why */
        fprintf(stderr, "kelbo2_connectionOpen failed\n"); k.uninitialize(); return 1; }
    if (k.connectionGetNumNodes(c, &n) == OK)
        for (i = 0; i < n; ++i) if (k.connectionGetNode(c, i, &node) == OK) walk(c, node, 0);
    k.connectionClose(c);
    k.uninitialize();
    return 0; /* the plug-in stays loaded until the process ends */
}
