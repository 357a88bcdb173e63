-- A historian of schema version 1 whose rows were changed by hand: the tables
-- have the columns of version 1 without its NOT NULL and CHECK constraints, so
-- that every kind of damage can be written.  Times are offsets from
-- T0 = 2020-11-30T00:00:00Z (1606694400000).  What each row must read as is
-- the table in DamageTest.cpp.
PRAGMA application_id = 1263288904;
PRAGMA user_version = 1;

CREATE TABLE nodes (id INTEGER PRIMARY KEY, parent INTEGER, position INTEGER, name TEXT);
CREATE TABLE tags (id INTEGER PRIMARY KEY, node INTEGER, position INTEGER, name TEXT, value_type TEXT, step INTEGER);
CREATE TABLE samples (tag INTEGER, time INTEGER, value, PRIMARY KEY (tag, time)) WITHOUT ROWID;
CREATE TABLE batches (id INTEGER PRIMARY KEY, node INTEGER, name TEXT, begin_time INTEGER, end_time INTEGER);
CREATE TABLE batch_values (batch INTEGER, tag INTEGER, value, PRIMARY KEY (batch, tag)) WITHOUT ROWID;

INSERT INTO nodes VALUES (1, NULL, 0, 'Anlage');

INSERT INTO tags VALUES
    (1, 1, 0, 'Zeitfehler', 'double', 0),
    (2, 1, 1, 'Null', 'float', 0),
    (3, 1, 2, 'Text na', 'float', 0),
    (4, 1, 3, 'abc', 'float', 0),
    (5, 1, 4, 'Zahltext', 'float', 0),
    (6, 1, 5, 'Text Null', 'string', 0),
    (7, 1, 6, 'Text Zahl', 'string', 0),
    (8, 1, 7, 'Zähler', 'integer', 0),
    (9, 1, 8, 'Mittel', 'double', 0),
    (10, 1, 9, 'Blob', 'double', 0);

INSERT INTO samples VALUES
    (1, 1606694400000, 1.0),
    (1, 1606694400000 + 60000, 42.0),
    (1, 'yesterday', 1.0),
    (1, 1606694400000 + 30000.5, 7.0),
    (2, 1606694400000, NULL),
    (3, 1606694400000, 'n/a'),
    (4, 1606694400000, 'abc'),
    (5, 1606694400000, '2.5'),
    (6, 1606694400000, NULL),
    (7, 1606694400000, 17),
    (8, 1606694400000, 2.5),
    (8, 1606694400000 + 60000, '7'),
    (9, 1606694400000, 10.0),
    (9, 1606694400000 + 60000, 'x'),
    (9, 1606694400000 + 120000, 30.0),
    (10, 1606694400000, X'00');

INSERT INTO batches VALUES
    (1, 1, 'Gut', 1606694400000, 1606694400000 + 60000),
    (2, 1, 'Rückwärts', 1606694400000 + 60000, 1606694400000),
    (3, 1, 'Später', 1606694400000, 'later'),
    (4, 1, 'Ohne Beginn', NULL, 1606694400000 + 60000),
    (5, 1, 'Montag', 'monday', NULL);

INSERT INTO batch_values VALUES (1, 1, NULL), (1, 3, 'n/a'), (1, 9, 5.5), (1, 8, 3);
