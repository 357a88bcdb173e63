// A temporary file that must not outlive kelbo2 even when Ctrl-C or a kill
// ends it: SIGINT, SIGTERM and SIGHUP remove it, then end the process by the
// signal's default action, so that the exit status still tells the signal.
// On Windows nothing is armed: a console's Ctrl-C ends the process while the
// module still holds the file open, and an open file cannot be deleted there.
#pragma once

#include <string>

namespace kelbo2cli {

// Arms the removal of `path` (one file at a time).  The path is copied
// beforehand into storage of the handler's own, which then calls nothing but
// unlink and raise.  A signal the parent set to be ignored stays ignored.
void RemoveOnSignal(const std::string& path);
// Disarms it and gives the signals their earlier handling back.
void KeepOnSignal();

}  // namespace kelbo2cli
