/* A library that a test module links and that the loader never finds. */
#ifdef _WIN32
__declspec(dllexport)
#endif
int kelbo_absent_value(void) { return 1; }
