-- The embedded historian: one SQLite file.  The adapter opens it read-only and
-- refuses a file whose application id differs from the one set here or whose
-- user version it does not read; the generator creates new files from this
-- text.  Change the version whenever a table, column or meaning changes.
--
-- Version 2 makes every table STRICT and checks every row, so that no file
-- written with it can hold a time, parent or value that is not of its type.
-- The module still reads version 1 files, whose tables take any value.
PRAGMA application_id = 1263288904;
PRAGMA user_version = 2;

-- The node tree.  A top-level node has no parent; position orders siblings.
CREATE TABLE nodes (
    id       INTEGER PRIMARY KEY,
    parent   INTEGER REFERENCES nodes (id) CHECK (parent IS NULL OR parent <> id),
    position INTEGER NOT NULL,
    name     TEXT    NOT NULL
) STRICT;
CREATE INDEX nodes_by_parent ON nodes (parent, position);

-- Tags of a node.  A step tag holds its value until the next sample; any other
-- float or double tag is interpolated linearly between samples.
CREATE TABLE tags (
    id         INTEGER PRIMARY KEY,
    node       INTEGER NOT NULL REFERENCES nodes (id),
    position   INTEGER NOT NULL,
    name       TEXT    NOT NULL,
    value_type TEXT    NOT NULL CHECK (value_type IN ('float', 'double', 'string', 'integer')),
    step       INTEGER NOT NULL DEFAULT 0 CHECK (step IN (0, 1)),
    UNIQUE (node, position)
) STRICT;

-- Samples: times are milliseconds since 1970-01-01 00:00:00 UTC.  The primary
-- key is the index that every read walks: one tag, in time order.  A value is
-- kept as written; the triggers below hold it to its tag's type.
CREATE TABLE samples (
    tag   INTEGER NOT NULL REFERENCES tags (id),
    time  INTEGER NOT NULL,
    value ANY     NOT NULL,
    PRIMARY KEY (tag, time)
) STRICT, WITHOUT ROWID;

-- Batches run on a node; a running batch has no end yet.
CREATE TABLE batches (
    id         INTEGER PRIMARY KEY,
    node       INTEGER NOT NULL REFERENCES nodes (id),
    name       TEXT    NOT NULL,
    begin_time INTEGER NOT NULL,
    end_time   INTEGER CHECK (end_time IS NULL OR end_time >= begin_time)
) STRICT;
CREATE INDEX batches_by_node_name ON batches (node, name, begin_time);
CREATE INDEX batches_by_name ON batches (name, begin_time);
CREATE INDEX batches_by_node_begin ON batches (node, begin_time);

-- The batch record: one value per batch and tag.
CREATE TABLE batch_values (
    batch INTEGER NOT NULL REFERENCES batches (id),
    tag   INTEGER NOT NULL REFERENCES tags (id),
    value ANY     NOT NULL,
    PRIMARY KEY (batch, tag)
) STRICT, WITHOUT ROWID;

-- A value must be of its tag's type: an integer or a real for float and
-- double tags, an integer for integer tags, a text for string tags.  A CHECK
-- cannot look at another table, so triggers refuse any other row, and any row
-- of a tag that does not exist.  The view names the storage classes that each
-- tag takes.
CREATE VIEW tag_storage (id, storage) AS
    SELECT id, CASE value_type WHEN 'float' THEN 'integer real' WHEN 'double' THEN 'integer real'
                               WHEN 'integer' THEN 'integer' ELSE 'text' END
    FROM tags;
CREATE TRIGGER samples_insert_type BEFORE INSERT ON samples
WHEN NOT EXISTS (SELECT 1 FROM tag_storage WHERE id = NEW.tag AND instr(storage, typeof(NEW.value)) > 0)
BEGIN SELECT RAISE(ABORT, 'a sample value must be of its tag''s type'); END;
CREATE TRIGGER samples_update_type BEFORE UPDATE OF tag, value ON samples
WHEN NOT EXISTS (SELECT 1 FROM tag_storage WHERE id = NEW.tag AND instr(storage, typeof(NEW.value)) > 0)
BEGIN SELECT RAISE(ABORT, 'a sample value must be of its tag''s type'); END;
CREATE TRIGGER batch_values_insert_type BEFORE INSERT ON batch_values
WHEN NOT EXISTS (SELECT 1 FROM tag_storage WHERE id = NEW.tag AND instr(storage, typeof(NEW.value)) > 0)
BEGIN SELECT RAISE(ABORT, 'a batch value must be of its tag''s type'); END;
CREATE TRIGGER batch_values_update_type BEFORE UPDATE OF tag, value ON batch_values
WHEN NOT EXISTS (SELECT 1 FROM tag_storage WHERE id = NEW.tag AND instr(storage, typeof(NEW.value)) > 0)
BEGIN SELECT RAISE(ABORT, 'a batch value must be of its tag''s type'); END;
CREATE TRIGGER tags_type_kept BEFORE UPDATE OF value_type ON tags WHEN NEW.value_type <> OLD.value_type
BEGIN SELECT RAISE(ABORT, 'the value type of a tag cannot change'); END;
