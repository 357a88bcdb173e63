-- Schema version 1 of the historian, as files written before version 2 hold
-- it: no strict tables, so a damaged file may hold values of any type in any
-- column.  The tests write such files to show how the module reads them.
PRAGMA application_id = 1263288904;
PRAGMA user_version = 1;

-- The node tree.  A top-level node has no parent; position orders siblings.
CREATE TABLE nodes (
    id       INTEGER PRIMARY KEY,
    parent   INTEGER REFERENCES nodes (id),
    position INTEGER NOT NULL,
    name     TEXT    NOT NULL
);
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
);

-- Samples: times are milliseconds since 1970-01-01 00:00:00 UTC.  The primary
-- key is the index that every read walks: one tag, in time order.  Values have
-- no declared type, so SQLite keeps each as written (a text stays a text).
CREATE TABLE samples (
    tag   INTEGER NOT NULL REFERENCES tags (id),
    time  INTEGER NOT NULL,
    value NOT NULL,
    PRIMARY KEY (tag, time)
) WITHOUT ROWID;

-- Batches run on a node; a running batch has no end yet.
CREATE TABLE batches (
    id         INTEGER PRIMARY KEY,
    node       INTEGER NOT NULL REFERENCES nodes (id),
    name       TEXT    NOT NULL,
    begin_time INTEGER NOT NULL,
    end_time   INTEGER CHECK (end_time IS NULL OR end_time >= begin_time)
);
CREATE INDEX batches_by_node_name ON batches (node, name, begin_time);
CREATE INDEX batches_by_name ON batches (name, begin_time);
CREATE INDEX batches_by_node_begin ON batches (node, begin_time);

-- The batch record: one value per batch and tag.
CREATE TABLE batch_values (
    batch INTEGER NOT NULL REFERENCES batches (id),
    tag   INTEGER NOT NULL REFERENCES tags (id),
    value NOT NULL,
    PRIMARY KEY (batch, tag)
) WITHOUT ROWID;
