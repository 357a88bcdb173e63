// Passwords in connection texts, hidden before a text reaches a log line or
// an exception message.
#pragma once

#include <string>

namespace historian {

// The text with the value of every "password=" (any case, also
// "sslpassword=", in a libpq keyword list or a URI's query) and the password
// of every URI's user part ("postgresql://user:secret@host") replaced by
// "***".  Everything else is kept as it is.
std::string MaskSecrets(const std::string& text);

}  // namespace historian
