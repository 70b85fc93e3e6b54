-- Built-in lookup definitions of the host (table KRVLK, see HostTables.sql).
--
-- Kind 'V': the validator's CheckValue (first row, as one flat row) and QueryData
-- (every row), by table code and check number. Kind 'P': the pick window's
-- candidate rows (F2GetData), by table code and window number; the script or the
-- user picks among them.
--
-- ?1, ?2, ... are the caller's parameter values in order (a parameter the caller
-- leaves out reads as an empty text; values it passes beyond the last ? are not
-- used). The columns are the answer's columns, 0-based, in the order the callers
-- read them; a place no caller reads holds an empty text. A client's row numbers
-- its columns from 1 (column n of the client is column n - 1 here).
--
-- To add a lookup: append a row here (the host refreshes these rows each time it
-- opens the database) with the table code, the number, the kind, one SELECT and
-- the description. The SELECT runs read-only under the guard for client texts:
-- reads and deterministic functions only (COALESCE, UPPER, SUBSTR, RPAD, ...).


-- the running program's record
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('ADMMB', '06', 'V',
     'SELECT ADMMB.MB002, COALESCE(KRVPG.PG002, ''''), COALESCE(KRVPG.PG003, ''''), COALESCE(KRVPG.PG004, ''''), '''', COALESCE(KRVPG.PG005, ''''), COALESCE(KRVPG.PG006, ''''), COALESCE(KRVPG.PG007, ''''), COALESCE(KRVPG.PG008, ''''), ADMMB.MB011 FROM ADMMB LEFT JOIN KRVPG ON KRVPG.PG001 = ADMMB.MB001 WHERE ADMMB.MB001 = UPPER(?1)',
     '[program id, database]: 0 title, 1 print program, 2 transaction class, 3 transaction program, 4 unused, 5 flow form list, 6 flow form id, 7 server flag, 8 empty-body check, 9 English title');

-- number fields of a table: the client bounds typed numbers by them
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('NUMFD', '01', 'V',
     'SELECT NF002, NF003, NF004 FROM ADMNF WHERE NF001 = UPPER(?1) ORDER BY NF002',
     '[table]: 0 column, 1 precision, 2 scale');

-- document types
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMQ', '01', 'V',
     'SELECT MQ002, MQ003, MQ004, MQ005, MQ008, MQC02, MQ001, '''', '''', '''', MQ006, MQ007, '''', '''', MQ009, '''', '''', '''', '''', MQ024 FROM CMSMQ WHERE MQ001 = ?1',
     '[type]: 0 name, 1 nature, 2 numbering, 3 full name, 4 return price limited, 5 line type editable, 6 code, 10 confirm after add, 11 print after add, 14 order reference required, 19 item entry mode');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMQ', '49', 'V',
     'SELECT MQ002, MQ003, MQ004, MQ005, MQ008, MQC02, MQ001, '''', '''', '''', MQ006, MQ007, '''', '''', MQ009, '''', '''', '''', '''', MQ024 FROM CMSMQ WHERE MQ001 = ?1 AND MQ003 IN (?2, ?3)',
     '[type, nature, other nature, kind, user]: 0 name, 1 nature, 2 numbering, 3 full name, 4 return price limited, 5 line type editable, 6 code, 10 confirm after add, 11 print after add, 14 order reference required, 19 item entry mode');

-- suppliers
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURMA', '01', 'V',
     'SELECT MA002, MA005, MA006, MA001, MA003, MA004, MA011, MA012, MA013, '''', '''', '''', MA007, '''', '''', '''', MA008, MA009, '''', '''', '''', '''', '''', '''', '''', '''', MA053, '''', '''', '''', MA010 FROM PURMA WHERE MA001 = ?1',
     '[supplier]: 0 short name, 1 currency, 2 payment terms, 3 code, 4 full name, 5 tax id, 6 contact, 7 telephone, 8 address, 12 status, 16 invoice kind, 17 tax type, 26 header-tax flag, 30 tax rate');

-- items
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMB', '01', 'V',
     'SELECT MB002, MB003, MB004, MB006, MB017, '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', MB149 FROM INVMB WHERE MB001 = ?1',
     '[item]: 0 name, 1 spec, 2 stock unit, 3 small unit, 4 default warehouse, 50 pricing unit');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMB', '03', 'V',
     'SELECT INVMB.MB002, INVMB.MB003, INVMB.MB022, INVMB.MB023, INVMB.MB024, INVMB.MB066, INVMB.MB004, INVMB.MB017, INVMB.MB006, '''', '''', '''', '''', COALESCE(CMSMC.MC002, ''''), '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', INVMB.MB090, INVMB.MB091, '''', '''', '''', '''', '''', '''', INVMB.MB026, '''', INVMB.MB027, INVMB.MB028, INVMB.MB029, '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', INVMB.MB030, '''', '''', '''', '''', '''', '''', '''', '''', '''', INVMB.MB148, INVMB.MB149, '''', INVMB.MB025, '''', '''', '''', INVMB.MB454 FROM INVMB LEFT JOIN CMSMC ON CMSMC.MC001 = INVMB.MB017 WHERE INVMB.MB001 = ?1',
     '[item]: 0 name, 1 spec, 2 lot management, 3 shelf life, 4 re-inspection interval, 5 name/spec changeable, 6 stock unit, 7 default warehouse, 8 small unit, 13 default warehouse name, 26 packing unit, 27 fixed-weight coupling, 34 shelf-life managed, 36 restricted sale, 37 manufacturer, 38 approval number, 58 blocked, 68 purchase unit, 69 pricing unit, 71 shelf-life unit, 75 serial-managed');

-- warehouses
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMC', '01', 'V',
     'SELECT MC002, MC003, MC004, MC005, MC006 FROM CMSMC WHERE MC001 = ?1',
     '[warehouse]: 0 name, 1 factory, 2 kind, 3 locations used, 4 counted in stock');

-- currencies
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMF', '01', 'V',
     'SELECT MF002, MF003, MF004, MF005, MF006, MF007 FROM CMSMF WHERE MF001 = ?1',
     '[currency]: 0 name, 1 price decimals, 2 amount decimals, 3 unit-cost decimals, 4 cost-amount decimals, 5 symbol');

-- units
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMU', '01', 'V',
     'SELECT MU002, MU003, MU004 FROM CMSMU WHERE MU001 = ?1',
     '[unit]: 0 name, 1 English name, 2 quantity decimals');

-- users of the suite and of the company
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('KRVMA', '01', 'V',
     'SELECT MA002, MA003, MA004, MA005, MA006 FROM KRVMA WHERE MA001 = ?1',
     '[user]: 0 name, 1 English name, 2 default company, 3 user-interface code page, 4 active');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('ADMMF', '01', 'V',
     'SELECT MF002, MF003, MF004, MF005, MF006 FROM ADMMF WHERE MF001 = ?1',
     '[user]: 0 name, 1 department, 2 group, 3 super user, 4 valid until');

-- saved query plans
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('DOCUS', '01', 'V',
     'SELECT NCONDITION, ActivePage, CREATE_DATE FROM DOCUS WHERE NCONDITION = ?1 AND CREATOR = ?2 AND PROGRAMME = ?3',
     '[plan name, user, program]: 0 name, 1 page, 2 date');

-- pick windows: document types
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMQ', '01', 'P',
     'SELECT MQ001, MQ002, MQ003, MQ004 FROM CMSMQ ORDER BY MQ001',
     '0 type, 1 name, 2 nature, 3 numbering');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMQ', '70', 'P',
     'SELECT MQ001, MQ002, MQ003, MQ004 FROM CMSMQ WHERE MQ003 IN (?1, ?2) ORDER BY MQ001',
     '[nature, other nature, kind, user]: 0 type, 1 name, 2 nature, 3 numbering');

-- suppliers (02: active ones only)
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURMA', '01', 'P',
     'SELECT MA001, MA002, MA005, MA003 FROM PURMA ORDER BY MA001',
     '0 supplier, 1 short name, 2 currency, 3 full name');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURMA', '02', 'P',
     'SELECT MA001, MA002, MA005, MA003 FROM PURMA WHERE MA007 = ''1'' ORDER BY MA001',
     '0 supplier, 1 short name, 2 currency, 3 full name');

-- items
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMB', '01', 'P',
     'SELECT MB001, MB002, MB003, MB004 FROM INVMB ORDER BY MB001',
     '0 item, 1 name, 2 spec, 3 stock unit');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMB', '63', 'P',
     'SELECT MB001, MB002, MB003, MB004 FROM INVMB ORDER BY MB001',
     '0 item, 1 name, 2 spec, 3 stock unit');

-- warehouses, currencies, units, users
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMC', '01', 'P',
     'SELECT MC001, MC002, MC003 FROM CMSMC ORDER BY MC001',
     '0 warehouse, 1 name, 2 factory');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMF', '01', 'P',
     'SELECT MF001, MF002 FROM CMSMF ORDER BY MF001',
     '0 currency, 1 name');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMU', '01', 'P',
     'SELECT MU001, MU002 FROM CMSMU ORDER BY MU001',
     '0 unit, 1 name');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('KRVMA', '01', 'P',
     'SELECT MA001, MA002 FROM KRVMA ORDER BY MA001',
     '0 user, 1 name');
