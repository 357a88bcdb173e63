// The file paths of a connection string in the form libpq can open.
//
// On Windows libpq opens the files it is given (and the service file's) with
// the C runtime's narrow calls, which read a name in the process's ANSI code
// page.  The configuration is UTF-8, so a certificate in a folder named
// outside ASCII would be looked for under another name and libpq would say
// that it "does not exist".  Elsewhere the narrow calls take UTF-8 names,
// and the text goes through unchanged.
#pragma once

#include <string>

namespace historian::postgres {

// The keywords whose values libpq opens as files or folders.
extern const char* const kConninfoPathKeywords[];

// `conninfo` (a keyword list or a URI) with each path of those keywords,
// given in it or by the service it names in a service file, written so that
// libpq opens the same file: on Windows in the ANSI code page when the path
// fits it, else by its short 8.3 name.  A text that needs no change comes
// back as it is, and so does one libpq cannot parse (its connect says why).
// Throws IOException naming the keyword and the reason when a path can be
// given to libpq in neither form.
std::string WithOpenablePaths(const std::string& conninfo);

}  // namespace historian::postgres
