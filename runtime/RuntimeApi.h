// Export control for the runtime library, which the plug-in, the access
// library modules and the tests all link, so that exception types and their
// type identity are shared across module boundaries.
#pragma once

#if defined(_WIN32)
#if defined(ORVID_RUNTIME_BUILDING)
#define RUNTIME_API __declspec(dllexport)
#else
#define RUNTIME_API __declspec(dllimport)
#endif
#else
#define RUNTIME_API __attribute__((visibility("default")))
#endif
