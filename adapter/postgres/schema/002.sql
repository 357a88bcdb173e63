-- Version 2.
--
-- Month partitions whose bounds do not depend on the session: version 1's
-- historian_add_month added the month in the session's time zone, so a
-- server or session set to any zone but UTC made partitions that left gaps
-- or overlapped at the turn of daylight-saving time.  The function now runs
-- in UTC and ISO dates whatever the caller's settings, and names months
-- before the year 1 with the suffix _bc, which to_char's year leaves out.
CREATE OR REPLACE FUNCTION historian_add_month(instant timestamptz) RETURNS void
LANGUAGE plpgsql
SET timezone = 'UTC'
SET datestyle = 'ISO, YMD'
AS $$
DECLARE
    first timestamptz := date_trunc('month', instant);
    name  text        := 'samples_' || to_char(first, 'YYYY_MM')
                         || CASE WHEN first < '0001-01-01 00:00:00+00' THEN '_bc' ELSE '' END;
BEGIN
    IF to_regclass(quote_ident(name)) IS NULL THEN
        EXECUTE format('CREATE TABLE %I PARTITION OF samples FOR VALUES FROM (%L) TO (%L)',
                       name, first, first + interval '1 month');
    END IF;
END;
$$;

-- String values as their UTF-8 bytes: a text column cannot hold U+0000,
-- which a string value of the historian file may contain.  The binary form
-- that the adapter reads is the same bytes for text and bytea, so databases
-- of version 1 and 2 read alike.
ALTER TABLE samples ALTER COLUMN text TYPE bytea USING convert_to(text, 'UTF8');
ALTER TABLE batch_values ALTER COLUMN text TYPE bytea USING convert_to(text, 'UTF8');

INSERT INTO historian_schema_version (version) VALUES (2);
