-- The host workbench's own tables in the peers' database. They hold the host's
-- program data, not a company's, so they carry no audit fields. The host creates
-- them when missing and writes its built-in rows (HostMessages.sql,
-- HostLookups.sql) back whenever it opens the database and finds them changed or
-- the scripts new (KRVHV); rows added by hand with other keys stay.

-- KRVMS: message catalogue, answered by GetMessage (kind letter and six-digit code).
-- Texts are UTF-8 and may hold format specifiers (%s) for the caller's arguments;
-- a literal percent sign is written %%.
CREATE TABLE IF NOT EXISTS KRVMS (
    MS001       VARCHAR(1) NOT NULL,        -- kind: 'C', 'D', 'E', 'I', 'Q', 'W' ('T' asks for 'E')
    MS002       VARCHAR(6) NOT NULL,        -- code, six digits
    MS003       TEXT DEFAULT '',            -- Simplified Chinese (user-interface code page 936)
    MS004       TEXT DEFAULT '',            -- Traditional Chinese (950; answered in GB bytes)
    MS005       TEXT DEFAULT '',            -- English (437)
    PRIMARY KEY (MS001, MS002)
);

-- KRVLK: lookup definitions of the validator (CheckValue, QueryData) and of the
-- pick window (F2GetData). LK004 is one SELECT whose parameters ?1, ?2, ... take
-- the caller's parameter values in order; its columns are the answer's columns in
-- the order the callers read them. It runs on a read-only connection under the
-- guard for client texts (reads and deterministic functions only).
CREATE TABLE IF NOT EXISTS KRVLK (
    LK001       VARCHAR(10) NOT NULL,       -- table code as the client names it: 'PURMA', 'ADMMB', 'C', ...
    LK002       VARCHAR(10) NOT NULL,       -- check number (kind 'V') or window number (kind 'P')
    LK003       VARCHAR(1) NOT NULL,        -- 'V' validator check, 'P' pick window
    LK004       TEXT NOT NULL,              -- the SELECT
    LK005       VARCHAR(255) DEFAULT '',    -- description: parameters and answer columns
    PRIMARY KEY (LK001, LK002, LK003)
);

-- KRVSQ: the last running number handed out per table, leading key values and
-- date prefix (QueryMaxSeq). The next number is one above both this and the
-- highest number already stored in the table, so two workstations that ask
-- before either saves get different numbers.
CREATE TABLE IF NOT EXISTS KRVSQ (
    SQ001       VARCHAR(10) NOT NULL,       -- table, e.g. 'PURTI'
    SQ002       VARCHAR(255) NOT NULL,      -- leading key values joined by '|', e.g. '3501'
    SQ003       VARCHAR(8) NOT NULL,        -- prefix taken from the date, e.g. '20250415'
    SQ004       INTEGER NOT NULL DEFAULT 0, -- last running number handed out
    PRIMARY KEY (SQ001, SQ002, SQ003)
);

-- KRVPG: how the host starts a program, read with the program record (ADMMB
-- check 06). A program without a row answers empty texts for these columns.
CREATE TABLE IF NOT EXISTS KRVPG (
    PG001       VARCHAR(10) NOT NULL,       -- program id (ADMMB)
    PG002       VARCHAR(10) DEFAULT '',     -- print program id
    PG003       VARCHAR(60) DEFAULT '',     -- transaction manager class overriding the default
    PG004       VARCHAR(10) DEFAULT '',     -- transaction program id overriding the default
    PG005       VARCHAR(255) DEFAULT '',    -- sign-off flow form list
    PG006       VARCHAR(20) DEFAULT '',     -- sign-off flow form id
    PG007       VARCHAR(1) DEFAULT '',      -- server flag 'Y'/'N'
    PG008       VARCHAR(1) DEFAULT '',      -- saving without lines: 'W' warn, 'E' refuse, 'Z' other, '' allow
    PRIMARY KEY (PG001)
);

-- KRVHV: what the built-in rows were last written from, so that an open finds
-- them current with one query instead of running the scripts again. HV002 is the
-- digest of the three scripts, HV003 the database's schema cookie (PRAGMA
-- schema_version) when they were applied: a table, index or trigger created or
-- dropped since then has the scripts run again.
CREATE TABLE IF NOT EXISTS KRVHV (
    HV001       VARCHAR(20) NOT NULL,       -- what was written: 'built-in rows'
    HV002       VARCHAR(64) NOT NULL,       -- digest of the scripts, hexadecimal
    HV003       INTEGER NOT NULL,           -- schema cookie
    PRIMARY KEY (HV001)
);

-- A change to the built-in rows by anyone else forgets the record, so the next
-- open writes them back. Rows added with other keys leave it: an insert counts
-- only when it replaces a row.
CREATE TRIGGER IF NOT EXISTS KRVMS_HV_INSERT BEFORE INSERT ON KRVMS
WHEN EXISTS (SELECT 1 FROM KRVMS WHERE MS001 = NEW.MS001 AND MS002 = NEW.MS002)
BEGIN DELETE FROM KRVHV; END;
CREATE TRIGGER IF NOT EXISTS KRVMS_HV_UPDATE AFTER UPDATE ON KRVMS
BEGIN DELETE FROM KRVHV; END;
CREATE TRIGGER IF NOT EXISTS KRVMS_HV_DELETE AFTER DELETE ON KRVMS
BEGIN DELETE FROM KRVHV; END;
CREATE TRIGGER IF NOT EXISTS KRVLK_HV_INSERT BEFORE INSERT ON KRVLK
WHEN EXISTS (SELECT 1 FROM KRVLK WHERE LK001 = NEW.LK001 AND LK002 = NEW.LK002
                                   AND LK003 = NEW.LK003)
BEGIN DELETE FROM KRVHV; END;
CREATE TRIGGER IF NOT EXISTS KRVLK_HV_UPDATE AFTER UPDATE ON KRVLK
BEGIN DELETE FROM KRVHV; END;
CREATE TRIGGER IF NOT EXISTS KRVLK_HV_DELETE AFTER DELETE ON KRVLK
BEGIN DELETE FROM KRVHV; END;
