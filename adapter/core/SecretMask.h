// Passwords in connection texts, hidden before a text leaves the module: in a
// log line, an exception's message or the configuration tool's output.
//
// Two means work together.  The syntax: wherever a text shows a password the
// way libpq takes one, its value is replaced by "***".  And knowledge: a
// password that a message quotes only in part, or without its keyword (libpq's
// "invalid percent-encoded token: "...""), is found by its text, read out of
// the configuration beforehand.
#pragma once

#include <string>

namespace historian {

// The text with every password it shows replaced by "***":
//  - the value of every "password" keyword (any case, also "sslpassword", its
//    letters also percent-escaped as in a URI's query) followed by "=": a
//    quoted value to its closing quote, backslash escapes included; any other
//    to the next blank that no backslash escapes, ";", "&" and "}" included,
//    and with it the blank-separated words after it that libpq would not take
//    for an option of its own (a password with a blank in it);
//  - the password of every URI's user part ("postgresql://user:secret@host"),
//    up to the last "@" of the authority, whatever it holds;
//  - the text that libpq's messages about a malformed connection string
//    quote from it (missing "=" after "...", invalid percent-encoded token);
// and every occurrence of a password that RememberSecrets was given, of the
// pieces a parser would cut it into and of its runs of 8 characters or more.
std::string MaskSecrets(const std::string& text);

// The same with the secrets of this configuration instead of the remembered
// ones.  An empty configuration masks by the syntax alone.
std::string MaskSecrets(const std::string& text, const std::string& configuration);

// Reads the passwords out of a configuration (the module's, with its braced
// values, or a bare libpq keyword list or URI), by the same rules as the mask
// and also when the text is malformed, and keeps them for every later
// MaskSecrets(text) in this process.  The passwords of the last few
// configurations are kept; a configuration without one adds nothing.
void RememberSecrets(const std::string& configuration);

}  // namespace historian
