-- The template database that start-up copies to data.db.
--
-- Column order matters: the records view shows the columns in table order,
-- reads the record id from the first column and the user fields, INI,
-- shortcut and PDF paths from the fifth-last to the second-last.
--
-- The recording's own values carry no declared type, so each keeps the kind
-- it was delivered with (text, whole number, ...) and is never reinterpreted
-- by column affinity (a serial "0134" stays "0134").

PRAGMA journal_mode = WAL;
PRAGMA user_version = 1;

CREATE TABLE trecords (
  "id"         INTEGER PRIMARY KEY AUTOINCREMENT,
  "torsoid"    INTEGER,
  "type",
  "serial",
  "cycle",
  "name",
  "program",
  "outcome",
  "start",
  "end",
  "duration",
  "baseid",
  "process",
  "release",
  "user",
  "timestamp",
  "notes",
  "usrflds"    TEXT NOT NULL DEFAULT '',
  "inifile"    TEXT,
  "lnkfile"    TEXT,
  "pdffile"    TEXT,
  "ts_request" TEXT
);

-- Unique: no path (two instances on a shared folder, a future fault) can
-- store a recording twice.
CREATE UNIQUE INDEX trecords_torsoid ON trecords ("torsoid");

CREATE TABLE tjson (
  "dbrefid" INTEGER NOT NULL,
  "json"    TEXT
);

CREATE INDEX tjson_dbrefid ON tjson ("dbrefid");
