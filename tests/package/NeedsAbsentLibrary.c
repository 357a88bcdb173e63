/* A module that cannot load: it imports a function of a library that is not
 * beside it and not on the system. */
#ifdef _WIN32
__declspec(dllimport)
#define KELBO_EXPORT __declspec(dllexport)
#else
#define KELBO_EXPORT __attribute__((visibility("default")))
#endif
int kelbo_absent_value(void);

KELBO_EXPORT int kelbo_test_needs_absent(void) { return kelbo_absent_value(); }
