"""Where a connection's configuration comes from when connect() is not given
one: $KELBO2_CONFIG, or a plant's section of the plants file.

The plants file is a small INI file, ${XDG_CONFIG_HOME:-$HOME/.config}/kelbo2/plants.conf
(%APPDATA%\\kelbo2\\plants.conf on Windows):

    # lines beginning with '#' or ';' are comments
    [zurich]
    config = Database=/srv/plants/zurich.db

Each section holds one `config = ...` line: the configuration string is the
rest of the line, blanks at its ends removed."""
import os
import stat
import sys
import warnings

from ._config import holds_password
from ._errors import refuse
from ._log import outside_package

ENVIRONMENT = "KELBO2_CONFIG"
_BLANKS = " \t\r\n\v\f"


def plants_file():
    """The path of the plants file for this user."""
    if sys.platform == "win32":
        base = os.environ.get("APPDATA") or os.path.join(os.path.expanduser("~"), "AppData", "Roaming")
        return os.path.join(base, "kelbo2", "plants.conf")
    base = os.environ.get("XDG_CONFIG_HOME", "")
    # The XDG rule: a relative value is invalid and is ignored.
    if not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(base, "kelbo2", "plants.conf")


def resolve(config, plant):
    """The configuration string to open: `config`, else plant's section of
    the plants file, else $KELBO2_CONFIG."""
    if config is not None and plant is not None:
        raise refuse("give a configuration string or plant=, not both")
    if plant is not None:
        if not isinstance(plant, str) or not plant.strip(_BLANKS):
            raise refuse(f"plant= names a section of {plants_file()}, not {plant!r}")
        return read_plant(plant)
    if config is None:
        config = os.environ.get(ENVIRONMENT)
        if config is None:
            raise refuse("no configuration: pass one such as 'Database=plant.db', plant='NAME' for section "
                         f"[NAME] of {plants_file()}, or set {ENVIRONMENT}")
    if not isinstance(config, str):
        raise refuse("the configuration is a text such as 'Database=plant.db'")
    return config


def read_plant(name, path=None):
    """The configuration of section [name] of the plants file."""
    path = path or plants_file()
    sections = parse(path)
    if name not in sections:
        known = ", ".join(f"[{section}]" for section in sections) or "none"
        raise refuse(f"{path} has no section [{name}] (its sections: {known})")
    config = sections[name].get("config")
    if config is None:
        raise refuse(f"section [{name}] of {path} has no 'config = ...' line")
    if not config:
        raise refuse(f"section [{name}] of {path} has an empty configuration")
    _warn_if_exposed(path, sections)
    return config


def parse(path):
    """Section name -> {key (lower case): value} of an INI file; an
    unreadable or malformed file is an Error naming the file and line."""
    try:
        with open(path, "rb") as file:
            text = file.read().decode("utf-8-sig")
    except FileNotFoundError:
        raise refuse(f"there is no plants file {path}: write one with a section "
                     "[NAME] holding 'config = <configuration string>'") from None
    except OSError as error:
        raise refuse(f"cannot read the plants file {path}: {error.strerror}") from None
    except UnicodeDecodeError as error:
        raise refuse(f"the plants file {path} is not UTF-8 ({error.reason} at byte {error.start})") from None
    sections = {}
    current = None
    for number, line in enumerate(text.splitlines(), 1):
        written = line.strip(_BLANKS)
        if not written or written[0] in "#;":
            continue
        if written.startswith("[") and written.endswith("]"):
            current = written[1:-1].strip(_BLANKS)
            if current in sections:
                raise refuse(f"{path}, line {number}: section [{current}] appears twice")
            sections[current] = {}
            continue
        key, equals, value = written.partition("=")
        key = key.strip(_BLANKS).lower()
        if not equals or not key:
            raise refuse(f"{path}, line {number}: {written!r} is no '[section]', 'key = value' or comment")
        if current is None:
            raise refuse(f"{path}, line {number}: {key!r} stands before the first [section]")
        if key in sections[current]:
            raise refuse(f"{path}, line {number}: section [{current}] has a second {key!r}")
        sections[current][key] = value.strip(_BLANKS)
    return sections


def _warn_if_exposed(path, sections):
    """Warns, as libpq does for its password file, when a file that holds a
    password may be read by other users."""
    if sys.platform == "win32":
        return
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return
    if not mode & (stat.S_IRWXG | stat.S_IRWXO):
        return
    if any(holds_password(values.get("config", "")) for values in sections.values()):
        warnings.warn(f"the plants file {path} holds a password and has group or world access; "
                      f"permissions should be u=rw (0600) or less: chmod 600 {path}",
                      UserWarning, stacklevel=outside_package())
