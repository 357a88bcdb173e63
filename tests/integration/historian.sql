-- A small historian whose every value the end-to-end tests know.  It is
-- loaded after the adapter's schema.sql.  Times are milliseconds since the
-- epoch, written as offsets from T0 = 2026-11-30T00:00:00Z (1795996800000).
--
--   Plant                         (2 nodes, 0 tags)
--     Reactor R1                  (0 nodes, 5 tags)
--       Temperature  float, interpolated: 10 @0s, 20 @60s, gap, 80 @660s
--       Valve        float, step:         0 @0s, 1 @120s, 0 @480s
--       Phase        string:              heat @0s, hold @300s
--       Count        integer:             7 @200s (boxed as a double: a float cell)
--       Pressure     double:              1.5 @100s, 3.5 @850.750s
--     Kühlung                     (0 nodes, 2 tags)
--       Temperatur °C  float:             -4.25 @30s
--       Leer           float:             no samples
--   Utilities                     (1 node, 0 tags)
--     反応器                       (0 nodes, 2 tags)
--       Level        float:               0.5 @0s
--       Note         string:              'line 1, "quoted"' LF 'line 2' @0s
--
-- Batches of Reactor R1: B-100 from -30s to 330s, B-100 again from 400s to
-- 700s, B-200 from 800s, still running.  Batch of Kühlung: Charge-Ä1 from
-- 100s to 200s.
--
-- Ids and positions differ in order on purpose: siblings are ordered by
-- position.

INSERT INTO nodes (id, parent, position, name) VALUES
    (10, NULL, 0, 'Plant'),
    (11, 10,   1, 'Kühlung'),
    (12, 10,   0, 'Reactor R1'),
    (20, NULL, 1, 'Utilities'),
    (21, 20,   0, '反応器');

INSERT INTO tags (id, node, position, name, value_type, step) VALUES
    (105, 12, 4, 'Pressure',      'double',  0),
    (101, 12, 0, 'Temperature',   'float',   0),
    (102, 12, 1, 'Valve',         'float',   1),
    (103, 12, 2, 'Phase',         'string',  0),
    (104, 12, 3, 'Count',         'integer', 0),
    (111, 11, 0, 'Temperatur °C', 'float',   0),
    (112, 11, 1, 'Leer',          'float',   0),
    (121, 21, 0, 'Level',         'float',   0),
    (122, 21, 1, 'Note',          'string',  0);

INSERT INTO samples (tag, time, value) VALUES
    (101, 1795996800000 +      0, 10.0),
    (101, 1795996800000 +  60000, 20.0),
    (101, 1795996800000 + 660000, 80.0),
    (102, 1795996800000 +      0, 0.0),
    (102, 1795996800000 + 120000, 1.0),
    (102, 1795996800000 + 480000, 0.0),
    (103, 1795996800000 +      0, 'heat'),
    (103, 1795996800000 + 300000, 'hold'),
    (104, 1795996800000 + 200000, 7),
    (105, 1795996800000 + 100000, 1.5),
    (105, 1795996800000 + 850750, 3.5),
    (111, 1795996800000 +  30000, -4.25),
    (121, 1795996800000 +      0, 0.5),
    (122, 1795996800000 +      0, 'line 1, "quoted"' || char(10) || 'line 2');

INSERT INTO batches (id, node, name, begin_time, end_time) VALUES
    (1, 12, 'B-100',     1795996800000 -  30000, 1795996800000 + 330000),
    (2, 12, 'B-100',     1795996800000 + 400000, 1795996800000 + 700000),
    (3, 12, 'B-200',     1795996800000 + 800000, NULL),
    (4, 11, 'Charge-Ä1', 1795996800000 + 100000, 1795996800000 + 200000);

INSERT INTO batch_values (batch, tag, value) VALUES
    (1, 101, 11.5),
    (1, 103, 'ok-1'),
    (2, 101, 12.5),
    (2, 103, 'ok-2'),
    (3, 101, 13.5),
    (3, 105, 3.25);
