// Compiled with the include paths of one folder's target and one header named
// by KELBO_PROBE_HEADER; the structure tests expect it to compile exactly
// when the folder may see that header.
#include KELBO_PROBE_HEADER

int KelboProbe() { return 0; }
