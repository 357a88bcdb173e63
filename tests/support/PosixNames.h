// <unistd.h> declares the POSIX function ::access, whose name clashes with the
// access library's namespace in any file that sees both, and the test
// framework includes <unistd.h>.  Declaring the function under another name
// before anyone else includes the header keeps the namespace usable; the test
// framework's headers never call it.  Every target that links
// kelbo_scripted_access gets this header included first; other test files
// that use both the test framework and access/ include it before anything else.
#pragma once

#define access posix_access
#include <unistd.h>
#undef access
