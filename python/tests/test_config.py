"""Where the configuration comes from (the argument, KELBO2_CONFIG, a plant's
section of the plants file) and how the client reads it: by the module's own
rules, braces included, to find the log the reason of a failure is in."""
import os
import warnings

import pytest

import kelbo2
from kelbo2 import _config, _plants


@pytest.mark.parametrize("text, expected", [
    ("Database=a.db", [("Database", "a.db", None)]),
    ("  database = a b.db ; LOG=x.log;", [("database", "a b.db", None), ("LOG", "x.log", None)]),
    ("Database=a=b", [("Database", "a=b", None)]),
    (";;Database=a;;", [("Database", "a", None)]),
    ("Connection={host=a options='-c x=1;2'};Log=l", [("Connection", "host=a options='-c x=1;2'", None),
                                                      ("Log", "l", None)]),
    ("Database=  {a}}b;c} ;Log=l", [("Database", "a}b;c", None), ("Log", "l", None)]),
    ("Connection={a;log=b}", [("Connection", "a;log=b", None)]),
    ("Database={a} x;Log=l", [("Database", "a", "has text after its closing '}'"), ("Log", "l", None)]),
    ("Database={a;Log=l", [("Database", "a;Log=l", "has a '{' without its closing '}'")]),
    ("Database=a;garbage;Log=l", [("Database", "a", None), ("", "", "is not of the form key=value"),
                                  ("Log", "l", None)]),
    ("=value", [("", "value", None)]),
    ("Database=a\u00a0", [("Database", "a\u00a0", None)]),  # only ASCII blanks are dropped
])
def test_entries_follow_the_modules_rules(text, expected):
    assert [(e.key, e.value, e.fault) for e in _config.entries(text)] == expected


@pytest.mark.parametrize("text, log", [
    ("Database=a;Log=x.log", "x.log"),
    ("Database=a;lOg = x.log ", "x.log"),
    ("Database=a;Connection={application_name=a;log=b}", None),
    ("Database=a;Log={/tmp/a;b.log}", "/tmp/a;b.log"),
    ("Database=a;Log={x.log", None),          # not well formed: the module writes no file
    ("Database=a;Log=;Log=y.log", "y.log"),   # the module takes the first with a value
    ("Database=a", None),
])
def test_the_log_the_module_writes_to(text, log):
    assert _config.log_target(text) == log


def test_a_braced_value_holding_log_does_not_hide_the_reason(plant, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(f"Database={plant};Comment={{application_name=a;log=b}}")
    assert "Unknown configuration key 'Comment'" in caught.value.reason
    assert os.listdir(tmp_path) == [], "no log file of a name inside the braces"
    # A brace left open swallows the rest of the text, not the client's log.
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(f"Database={plant};Note={{open")
    assert "has a '{' without its closing '}'" in caught.value.reason
    # A log the user names in braces is where the reason is read from.
    log = tmp_path / "a;b.log"
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(f"Log={{{log}}};Database={tmp_path / 'missing.db'}")
    assert "missing.db" in caught.value.reason and "missing.db" in log.read_text()


@pytest.mark.parametrize("text, holds", [
    ("Backend=PostgreSQL;Connection={host=db password=secret}", True),
    ("Backend=PostgreSQL;Connection={host=db sslpassword = x}", True),
    ("Backend=PostgreSQL;Connection=postgresql://reader:secret@db/plant", True),
    ("Backend=PostgreSQL;Connection=postgresql://reader@db/plant", False),
    ("Database=/srv/passwords.db", False),
    ("Password=x;Database=a", True),
])
def test_passwords_in_a_configuration(text, holds):
    assert _config.holds_password(text) == holds


def test_kelbo2_config_is_the_configuration_when_connect_gets_none(plant, monkeypatch):
    monkeypatch.setenv("KELBO2_CONFIG", f"Database={plant}")
    with kelbo2.connect() as connection:
        assert len(connection.tags()) == 300
    monkeypatch.delenv("KELBO2_CONFIG")
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect()
    assert caught.value.status == kelbo2.Status.INVALID_ARGUMENT and "KELBO2_CONFIG" in caught.value.reason
    assert "plant='NAME'" in caught.value.reason


@pytest.fixture
def plants(tmp_path, monkeypatch):
    """Writes the plants file under a fresh XDG_CONFIG_HOME; returns its path."""
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.delenv("KELBO2_CONFIG", raising=False)
    path = tmp_path / "config" / "kelbo2" / "plants.conf"

    def write(text, mode=0o600):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        os.chmod(path, mode)
        return path
    return write


def test_a_plant_by_name_from_the_plants_file(plant, plants):
    path = plants("# the plants of this machine\n"
                  "; a comment of the other kind\n"
                  "[other]\nconfig = Database=/nowhere.db\n\n"
                  f"[sample plant]\n  Config =   Database={plant}; LogLevel=Warning  \n")
    assert _plants.plants_file() == str(path)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with kelbo2.connect(plant="sample plant") as connection:
            assert len(connection.tags()) == 300
    with pytest.raises(kelbo2.Error, match="give a configuration string or plant="):
        kelbo2.connect(f"Database={plant}", plant="sample plant")


@pytest.mark.parametrize("text, says", [
    (None, "there is no plants file {path}"),
    ("[zurich]\nconfig = Database=a.db\n", "{path} has no section [sample] (its sections: [zurich])"),
    ("[sample]\n# config = Database=a.db\n", "section [sample] of {path} has no 'config = ...' line"),
    ("[sample]\nconfig =\n", "section [sample] of {path} has an empty configuration"),
    ("config = Database=a.db\n[sample]\n", "{path}, line 1: 'config' stands before the first [section]"),
    ("[sample]\nconfig = a\n[sample]\nconfig = b\n", "{path}, line 3: section [sample] appears twice"),
    ("[sample]\nconfig = a\nconfig = b\n", "{path}, line 3: section [sample] has a second 'config'"),
    ("[sample]\nDatabase a.db\n", "{path}, line 2: 'Database a.db' is no '[section]', 'key = value' or comment"),
])
def test_a_missing_file_section_or_key_names_the_file_and_section(plants, text, says):
    path = _plants.plants_file() if text is None else plants(text)
    with pytest.raises(kelbo2.Error) as caught:
        kelbo2.connect(plant="sample")
    assert caught.value.status == kelbo2.Status.INVALID_ARGUMENT
    assert says.format(path=path) in caught.value.reason


def test_a_plants_file_others_may_read_warns_when_it_holds_a_password(plant, plants):
    text = (f"[sample]\nconfig = Database={plant}\n"
            "[server]\nconfig = Backend=PostgreSQL;Connection={host=db password=secret}\n")
    path = plants(text, mode=0o644)
    with pytest.warns(UserWarning, match=f"the plants file {path} holds a password and has group or world "
                                         r"access; permissions should be u=rw \(0600\) or less") as caught:
        kelbo2.connect(plant="sample").close()
    assert caught[0].filename == __file__
    for mode in (0o600, 0o400):
        plants(text, mode=mode)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            kelbo2.connect(plant="sample").close()
    plants(f"[sample]\nconfig = Database={plant}\n", mode=0o644)  # no password: nothing to hide
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        kelbo2.connect(plant="sample").close()


@pytest.mark.parametrize("platform, environment, expected", [
    ("linux", {"XDG_CONFIG_HOME": "/etc/xdg-home", "HOME": "/home/ana"}, "/etc/xdg-home/kelbo2/plants.conf"),
    ("linux", {"XDG_CONFIG_HOME": "", "HOME": "/home/ana"}, "/home/ana/.config/kelbo2/plants.conf"),
    ("linux", {"XDG_CONFIG_HOME": "relative", "HOME": "/home/ana"}, "/home/ana/.config/kelbo2/plants.conf"),
    ("win32", {"APPDATA": "C:/Users/ana/AppData/Roaming"}, "C:/Users/ana/AppData/Roaming/kelbo2/plants.conf"),
])
def test_where_the_plants_file_is(monkeypatch, platform, environment, expected):
    monkeypatch.setattr(_plants.sys, "platform", platform)
    for name in ("XDG_CONFIG_HOME", "APPDATA"):
        monkeypatch.delenv(name, raising=False)
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    assert _plants.plants_file().replace(os.sep, "/") == expected
