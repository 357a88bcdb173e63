-- The historian in a PostgreSQL database: the model of the historian file.
-- Each file in this folder moves a database from the version before it to
-- its own, named by the file (001.sql makes version 1 of an empty database);
-- the last row of historian_schema_version is the version a database has.
-- The adapter refuses a database of any version but the newest it knows.

CREATE TABLE historian_schema_version (
    version    integer     PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);

-- The node tree.  A top-level node has no parent; position orders siblings.
CREATE TABLE nodes (
    id       bigint  PRIMARY KEY,
    parent   bigint  REFERENCES nodes (id),
    position integer NOT NULL,
    name     text    NOT NULL
);
CREATE INDEX nodes_by_parent ON nodes (parent, position);

-- Tags of a node.  A step tag holds its value until the next sample; any other
-- float or double tag is interpolated linearly between samples.
CREATE TABLE tags (
    id         bigint  PRIMARY KEY,
    node       bigint  NOT NULL REFERENCES nodes (id),
    position   integer NOT NULL,
    name       text    NOT NULL,
    value_type text    NOT NULL CHECK (value_type IN ('float', 'double', 'string', 'integer')),
    step       boolean NOT NULL DEFAULT false,
    UNIQUE (node, position)
);

-- A value is held in the column of its tag's type: number for float and
-- double tags, integer and text for the others.  A sample or batch value
-- with all three NULL has no value (a file's value that was not of its tag's
-- type): it counts as a sample, whose slot stays empty.
--
-- Samples are partitioned by month of their time (UTC), one partition per
-- month that holds samples, made by historian_add_month; the primary key is
-- the index every read walks: one tag, in time order.  Times have millisecond
-- resolution.
CREATE TABLE samples (
    tag     bigint           NOT NULL,
    time    timestamptz      NOT NULL,
    number  double precision,
    integer bigint,
    text    text,
    CHECK (num_nonnulls(number, integer, text) <= 1),
    PRIMARY KEY (tag, time)
) PARTITION BY RANGE (time);

-- Makes the partition of the month that holds `instant`, unless it exists.
CREATE FUNCTION historian_add_month(instant timestamptz) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    first timestamptz := date_trunc('month', instant AT TIME ZONE 'UTC') AT TIME ZONE 'UTC';
    name  text        := 'samples_' || to_char(first AT TIME ZONE 'UTC', 'YYYY_MM');
BEGIN
    IF to_regclass(quote_ident(name)) IS NULL THEN
        EXECUTE format('CREATE TABLE %I PARTITION OF samples FOR VALUES FROM (%L) TO (%L)',
                       name, first, first + interval '1 month');
    END IF;
END;
$$;

-- Batches run on a node; a running batch has no end yet.
CREATE TABLE batches (
    id         bigint      PRIMARY KEY,
    node       bigint      NOT NULL REFERENCES nodes (id),
    name       text        NOT NULL,
    begin_time timestamptz NOT NULL,
    end_time   timestamptz CHECK (end_time IS NULL OR end_time >= begin_time)
);
CREATE INDEX batches_by_node_name ON batches (node, name, begin_time);
CREATE INDEX batches_by_name ON batches (name, begin_time);
CREATE INDEX batches_by_node_begin ON batches (node, begin_time);

-- The batch record: one value per batch and tag.
CREATE TABLE batch_values (
    batch   bigint NOT NULL REFERENCES batches (id),
    tag     bigint NOT NULL REFERENCES tags (id),
    number  double precision,
    integer bigint,
    text    text,
    CHECK (num_nonnulls(number, integer, text) <= 1),
    PRIMARY KEY (batch, tag)
);

INSERT INTO historian_schema_version (version) VALUES (1);
