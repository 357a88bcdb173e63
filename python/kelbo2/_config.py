"""The configuration string, read by the access library module's own rules.

Entries are key=value pairs separated by ';'.  Keys are case-insensitive
(ASCII), blanks around keys and values are dropped and empty entries are
ignored.  A value that begins with '{' runs to its closing '}' and may hold
';' and '=' ("Connection={host=a options='-c x=1;2'}"); inside the braces
"}}" stands for one '}', and after the closing brace only blanks may follow
up to the next ';'.  An entry the module would refuse (no '=', a '{' without
its '}', text after the '}') is kept with the fault, so that the client can
look at the well-formed ones as the module does."""
import re

# The module's blanks: ASCII white space only, not str.strip()'s Unicode set.
_BLANKS = " \t\r\n\v\f"


class Entry:
    """One entry as written: `text`, `key`, `value` (unbraced) and `fault`
    (None when well formed)."""

    __slots__ = ("text", "key", "value", "fault")

    def __init__(self, text, key="", value="", fault=None):
        self.text, self.key, self.value, self.fault = text, key, value, fault

    @property
    def name(self):
        """The key in the module's case-insensitive form."""
        return ascii_lower(self.key)

    def __repr__(self):
        return f"Entry({self.text!r}, key={self.key!r}, value={self.value!r}, fault={self.fault!r})"


def ascii_lower(text):
    return text.translate(_LOWER)


_LOWER = {code: code + 32 for code in range(ord("A"), ord("Z") + 1)}


def _braced(text, at):
    """The value of the braced text whose '{' is at `at`, and the position
    after its closing '}' (None when it has none)."""
    value = []
    i = at + 1
    while i < len(text):
        if text[i] != "}":
            value.append(text[i])
        elif text.startswith("}}", i):
            value.append("}")
            i += 1
        else:
            return "".join(value), i + 1
        i += 1
    return "".join(value), None


def _entry(text, begin):
    """The entry that starts at `begin`, and where the next one begins."""
    end = text.find(";", begin)
    equals = text.find("=", begin)
    if equals < 0 or (end >= 0 and equals > end):
        end = len(text) if end < 0 else end
        written = text[begin:end].strip(_BLANKS)
        return Entry(written, fault="is not of the form key=value" if written else None), end + 1
    key = text[begin:equals].strip(_BLANKS)
    value_begin = equals + 1
    while value_begin < len(text) and text[value_begin] in _BLANKS:
        value_begin += 1
    if text.startswith("{", value_begin):
        value, close = _braced(text, value_begin)
        if close is None:
            return Entry(text[begin:].strip(_BLANKS), key, value, "has a '{' without its closing '}'"), len(text) + 1
        end = text.find(";", close)
        end = len(text) if end < 0 else end
        fault = "has text after its closing '}'" if text[close:end].strip(_BLANKS) else None
        return Entry(text[begin:end].strip(_BLANKS), key, value, fault), end + 1
    end = len(text) if end < 0 else end
    return Entry(text[begin:end].strip(_BLANKS), key, text[value_begin:end].strip(_BLANKS)), end + 1


def entries(text):
    """The non-empty entries of a configuration string, in order."""
    found = []
    begin = 0
    while begin <= len(text):
        entry, begin = _entry(text, begin)
        if entry.text:
            found.append(entry)
    return found


def well_formed(text, name):
    """The values of the well-formed entries whose key is `name` (lower case)."""
    return [entry.value for entry in entries(text) if entry.fault is None and entry.name == name]


def log_target(text):
    """Where the module writes its log for this configuration: the first
    well-formed Log entry with a value, else None (standard error)."""
    return next((value for value in well_formed(text, "log") if value), None)


def with_log(text, path):
    """The configuration with Log=path put first, where no entry after it can
    swallow it: a '{' left open at the end takes the rest of the text."""
    return "Log=" + _braced_if_needed(path) + ";" + text


def _braced_if_needed(value):
    if ";" in value or value.startswith("{") or value != value.strip(_BLANKS):
        return "{" + value.replace("}", "}}") + "}"
    return value


# A libpq keyword list's password (also sslpassword) or a URI's user:secret@.
_PASSWORD = re.compile(r"(?:^|[\s&?])(?:ssl)?password\s*=|://[^/@\s]*:[^/@\s]*@", re.IGNORECASE)


def holds_password(text):
    """Whether the configuration carries a password, in any entry."""
    return any(entry.name == "password" or _PASSWORD.search(entry.value) for entry in entries(text))
