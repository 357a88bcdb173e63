"""Fixtures of the client's tests: sample plants written by
kelbo-generate-plant, scripted plants of the scenario backend, connections to
them, and kelbo2 --csv answering the same requests for comparison.  The build
passes the tools' paths in KELBO2_TOOL and KELBO2_GENERATOR."""
import csv
import io
import json
import os
import subprocess

import pytest

import kelbo2
from kelbo2._plugin import plugin_path


def _program(variable):
    path = os.environ.get(variable)
    if not path or not os.path.isfile(path):
        pytest.fail(f"{variable} must name the built program (it is {path!r})")
    return path


def _plant(tmp_path_factory, name, *options):
    path = tmp_path_factory.mktemp("plant") / name
    subprocess.run([_program("KELBO2_GENERATOR"), "--out", str(path), *options], check=True,
                   stdout=subprocess.DEVNULL)
    return path


@pytest.fixture(scope="session")
def plant(tmp_path_factory):
    """The full sample plant: a week of minute data up to 2026-12-01."""
    return _plant(tmp_path_factory, "plant.db")


@pytest.fixture(scope="session")
def spring_plant(tmp_path_factory):
    """Two days around Europe/Zurich's spring change (2026-03-29 01:00 UTC)."""
    return _plant(tmp_path_factory, "spring.db", "--small", "--days", "2", "--end", "2026-03-30T12:00:00Z")


@pytest.fixture(scope="session")
def autumn_plant(tmp_path_factory):
    """Two days around Europe/Zurich's autumn change (2026-10-25 01:00 UTC)."""
    return _plant(tmp_path_factory, "autumn.db", "--small", "--days", "2", "--end", "2026-10-26T12:00:00Z")


@pytest.fixture
def scenario(tmp_path):
    """Writes a scenario file of these top-level nodes and returns its
    configuration string."""
    def write(nodes, now="2026-12-01T00:00:00Z"):
        path = tmp_path / "scenario.json"
        path.write_text(json.dumps({"now": now, "nodes": nodes}), encoding="utf-8")
        return f"Backend=Scenario;File={path}"
    return write


MINUTES_FROM_SECONDS = 1577836800  # 2020-01-01T00:00:00Z


@pytest.fixture
def minutes(scenario):
    """A scripted plant whose tag Uhr/Minuten reads the minutes since 2020 at
    any time, so that a value tells the time it was read for."""
    return scenario([{"name": "Uhr", "tags": [{"name": "Minuten", "type": "double", "history": {
        "ramp": {"from": ["2020-01-01T00:00:00Z", 0], "to": ["2030-01-01T00:00:00Z", 5260320]}}}]}])


@pytest.fixture(scope="session")
def conn(plant):
    with kelbo2.connect(f"Database={plant}") as connection:
        yield connection


class Cli:
    """kelbo2 --csv over one historian file, with the plug-in the client loads."""

    def __init__(self, database):
        self.database = database

    def rows(self, *args):
        """The CSV records after the header."""
        done = subprocess.run([_program("KELBO2_TOOL"), "--plugin", plugin_path(), "--database",
                               str(self.database), "--csv", *args], capture_output=True, check=False)
        assert done.returncode == 0, done.stderr.decode()
        records = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
        return records[1:]


@pytest.fixture(scope="session")
def cli(plant):
    return Cli(plant)
