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
     'SELECT MC001, MC002, MC003 FROM CMSMC WHERE ?1 = '''' OR MC003 = ?1 ORDER BY MC001',
     '[factory, optional]: 0 warehouse, 1 name, 2 factory; only the factory''s warehouses when one is given');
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

-- ==========================================================================
-- Purchase-return header and line rules
-- ==========================================================================

-- factories; 02: the default factory of new documents on a day
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMB', '01', 'V',
     'SELECT MB002, MB003, MB004 FROM CMSMB WHERE MB001 = ?1',
     '[factory]: 0 name, 1 address, 2 default factory');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMB', '02', 'V',
     'SELECT MB001, MB002 FROM CMSMB WHERE MB004 = ''Y'' ORDER BY MB001',
     '[date]: 0 the default factory, 1 its name');

-- sign-off settings of a program for a document type, or for every type ('****')
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('ADMMQ', '02', 'V',
     'SELECT MQ002, MQ003, MQ004, '''', '''', '''' FROM ADMMQ WHERE MQ001 = UPPER(?1) AND MQ002 IN (?2, ''****'') ORDER BY MQ002 DESC',
     '[program, document type]: 0 type, 1 sign-off setting, 2 sign-off kind, 3 field, 4 table, 5 caption (no field items here)');

-- host check group: the line type of a document type
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('C', '17', 'V',
     'SELECT MQC02 FROM CMSMQ WHERE MQ001 = ?1',
     '[document type]: 0 line type editable');

-- host check group: the warehouse of an engineering item
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('C', '04', 'V',
     'SELECT MI002, MI005, MI005 FROM BOMMI WHERE MI001 = ?1',
     '[engineering item]: 0 name, 1 warehouse, 2 default warehouse');

-- host check group: the latest price of a supplier for an item
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('C', '14', 'V',
     'SELECT MB005, MB006, MB008 FROM PURMB WHERE MB002 = ?1 AND MB001 = ?2 AND MB004 = ?3 AND MB003 = ?4 ORDER BY MB005 DESC LIMIT 1',
     '[supplier, item, unit, currency, tax type]: 0 effective from, 1 unit price, 2 price includes tax');

-- purchase returns: a number in use
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTI', '02', 'V',
     'SELECT TI002, TI003 FROM PURTI WHERE TI001 = ?1 AND TI002 = ?2',
     '[type, number, unused]: 0 number, 1 date');

-- payment terms, customs handbooks, departments, projects
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSNA', '01', 'V',
     'SELECT NA003, NA004 FROM CMSNA WHERE NA001 = ?1 AND NA002 = ?2',
     '[kind, terms]: 0 name, 1 days to pay');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CUSTA', '01', 'V',
     'SELECT TA002, TA003, TA004 FROM CUSTA WHERE TA001 = ?1',
     '[handbook, handbook]: 0 name, 1 valid from, 2 valid until');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSME', '01', 'V',
     'SELECT ME002, ME003 FROM CMSME WHERE ME001 = ?1',
     '[department]: 0 name, 1 factory');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSNO', '01', 'V',
     'SELECT NO002, NO003, NO004, NO005 FROM CMSNO WHERE NO001 = ?1',
     '[project]: 0 name, 1 start, 2 end, 3 closed');

-- multi-party-trade flows of a side
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('MTPMA', '04', 'V',
     'SELECT MTPMA.MA002, MTPMA.MA003, MTPMA.MA004, COALESCE(PURMA.MA002, ''''), COALESCE(CMSNA.NA003, ''''), '''', '''', MTPMA.MA005, '''', MTPMA.MA006 FROM MTPMA LEFT JOIN PURMA ON PURMA.MA001 = MTPMA.MA004 LEFT JOIN CMSNA ON CMSNA.NA001 = ''1'' AND CMSNA.NA002 = MTPMA.MA005 WHERE MTPMA.MA001 = ?1 AND MTPMA.MA003 = ?2',
     '[flow, side]: 0 name, 1 side, 2 supplier, 3 supplier name, 4 terms name, 7 payment terms, 9 database');

-- engineering items
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('BOMMI', '01', 'V',
     'SELECT MI002, MI003, MI004, MI005 FROM BOMMI WHERE MI001 = ?1',
     '[engineering item]: 0 name, 1 spec, 2 unit, 3 warehouse');

-- order lines of confirmed orders; 18 by currency and tax type, 19 also by supplier
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTD', '18', 'V',
     'SELECT PURTD.TD004, PURTD.TD005, PURTD.TD006, PURTD.TD007, PURTD.TD015 - PURTD.TD017, PURTD.TD008, PURTD.TD009, PURTD.TD010, PURTD.TD011, PURTD.TD012, PURTD.TD016, '''', '''', PURTD.TD022, '''', '''', '''', '''', '''', '''', '''', PURTD.TD013, COALESCE(INVMB.MB001, ''''), '''', '''', '''', PURTD.TD023, '''', '''', '''', PURTD.TD029, PURTD.TD030, PURTD.TD027, '''', '''', PURTD.TD028, PURTD.TD019, PURTD.TD020, PURTD.TD021, PURTD.TD026 FROM PURTD JOIN PURTC ON PURTC.TC001 = PURTD.TD001 AND PURTC.TC002 = PURTD.TD002 LEFT JOIN INVMB ON INVMB.MB001 = PURTD.TD004 WHERE PURTD.TD001 = ?1 AND PURTD.TD002 = ?2 AND PURTD.TD003 = ?3 AND PURTC.TC014 = ''Y'' AND PURTC.TC005 = ?4 AND PURTC.TC008 = ?5 AND (?6 = '''' OR PURTD.TD013 = ?6)',
     '[type, number, line, currency, tax type, project]: 0 item, 1 name, 2 spec, 3 warehouse, 4 received less returned, 5 ordered, 6 unit, 7 price, 8 amount, 9 delivery date, 10 closed, 13 small unit, 21 project, 22 stock item, 26 packing unit, 30 units per piece, 31 pieces, 32 tax rate, 35 stock unit, 36 line type, 37 pricing unit, 38 pricing quantity, 39 gift and spare');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTD', '19', 'V',
     'SELECT PURTD.TD004, PURTD.TD005, PURTD.TD006, PURTD.TD007, PURTD.TD015 - PURTD.TD017, PURTD.TD008, PURTD.TD009, PURTD.TD010, PURTD.TD011, PURTD.TD012, PURTD.TD016, '''', '''', PURTD.TD022, '''', '''', '''', '''', '''', '''', '''', PURTD.TD013, COALESCE(INVMB.MB001, ''''), '''', '''', '''', PURTD.TD023, '''', '''', '''', PURTD.TD029, PURTD.TD030, PURTD.TD027, '''', '''', PURTD.TD028, PURTD.TD019, PURTD.TD020, PURTD.TD021, PURTD.TD026 FROM PURTD JOIN PURTC ON PURTC.TC001 = PURTD.TD001 AND PURTC.TC002 = PURTD.TD002 LEFT JOIN INVMB ON INVMB.MB001 = PURTD.TD004 WHERE PURTD.TD001 = ?1 AND PURTD.TD002 = ?2 AND PURTD.TD003 = ?3 AND PURTC.TC014 = ''Y'' AND PURTC.TC004 = ?4 AND PURTC.TC005 = ?5 AND PURTC.TC008 = ?6 AND (?7 = '''' OR PURTD.TD013 = ?7)',
     '[type, number, line, supplier, currency, tax type, project]: 0 item, 1 name, 2 spec, 3 warehouse, 4 received less returned, 5 ordered, 6 unit, 7 price, 8 amount, 9 delivery date, 10 closed, 13 small unit, 21 project, 22 stock item, 26 packing unit, 30 units per piece, 31 pieces, 32 tax rate, 35 stock unit, 36 line type, 37 pricing unit, 38 pricing quantity, 39 gift and spare');

-- receipt lines of confirmed receipts of the return's supplier, currency, invoice kind and tax type
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTH', '18', 'V',
     'SELECT PURTH.TH004, PURTH.TH005, PURTH.TH006, '''', PURTH.TH009, PURTH.TH023, PURTH.TH018, PURTH.TH019, PURTH.TH007, PURTH.TH010, PURTH.TH011, PURTH.TH012, PURTH.TH013, PURTH.TH008 - PURTH.TH017, PURTH.TH014, '''', COALESCE(INVMB.MB022, ''''), '''', '''', COALESCE(CMSMC.MC002, ''''), COALESCE(INVMB.MB001, ''''), COALESCE(INVMB.MB066, ''''), PURTH.TH032, PURTH.TH025, COALESCE(INVMB.MB091, ''''), PURTH.TH026 - PURTH.TH027, PURTH.TH033, PURTH.TH034, PURTH.TH035, '''', PURTH.TH041, PURTH.TH042, PURTH.TH036, PURTH.TH020, PURTH.TH021, PURTH.TH022, PURTH.TH028, PURTH.TH029, PURTH.TH031, PURTH.TH024 FROM PURTH JOIN PURTG ON PURTG.TG001 = PURTH.TH001 AND PURTG.TG002 = PURTH.TH002 LEFT JOIN INVMB ON INVMB.MB001 = PURTH.TH004 LEFT JOIN CMSMC ON CMSMC.MC001 = PURTH.TH007 WHERE PURTG.TG005 = ?1 AND PURTG.TG007 = ?2 AND PURTG.TG009 = ?4 AND PURTG.TG010 = ?5 AND PURTH.TH001 = ?6 AND PURTH.TH002 = ?7 AND PURTH.TH003 = ?8 AND PURTG.TG013 = ''Y'' AND (?9 = '''' OR PURTH.TH032 = ?9)',
     '[supplier, currency, return date (not used), invoice kind, tax type, type, number, line, project]: 0 item, 1 name, 2 spec, 4 unit, 5 small unit, 6 price, 7 amount, 8 warehouse, 9 lot, 10-12 order line, 13 quantity left, 14 receipt date, 16 lot management, 19 warehouse name, 20 stock item, 21 name/spec changeable, 22 project, 23 packing unit, 24 fixed-weight coupling, 25 packing quantity left, 26 production date, 27 expiry date, 28 re-inspection date, 30 units per piece, 31 pieces, 32 tax rate, 38 line type, 39 gift and spare, 33 location, 34 pricing unit, 35 pricing quantity, 36 stock unit, 37 quantity in the stock unit');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTH', '19', 'V',
     'SELECT PURTH.TH004, PURTH.TH005, PURTH.TH006, '''', PURTH.TH009, PURTH.TH023, PURTH.TH018, PURTH.TH019, PURTH.TH007, PURTH.TH010, PURTH.TH011, PURTH.TH012, PURTH.TH013, PURTH.TH008 - PURTH.TH017, PURTH.TH014, '''', COALESCE(INVMB.MB022, ''''), '''', '''', COALESCE(CMSMC.MC002, ''''), COALESCE(INVMB.MB001, ''''), COALESCE(INVMB.MB066, ''''), PURTH.TH032, PURTH.TH025, COALESCE(INVMB.MB091, ''''), PURTH.TH026 - PURTH.TH027, PURTH.TH033, PURTH.TH034, PURTH.TH035, '''', PURTH.TH041, PURTH.TH042, PURTH.TH036, PURTH.TH022, '''', PURTH.TH028, PURTH.TH029, PURTH.TH021, PURTH.TH031, PURTH.TH024 FROM PURTH JOIN PURTG ON PURTG.TG001 = PURTH.TH001 AND PURTG.TG002 = PURTH.TH002 LEFT JOIN INVMB ON INVMB.MB001 = PURTH.TH004 LEFT JOIN CMSMC ON CMSMC.MC001 = PURTH.TH007 WHERE PURTG.TG005 = ?1 AND PURTG.TG007 = ?2 AND PURTG.TG009 = ?4 AND PURTG.TG010 = ?5 AND PURTH.TH001 = ?6 AND PURTH.TH002 = ?7 AND PURTH.TH003 = ?8 AND PURTG.TG013 = ''Y'' AND (?9 = '''' OR PURTH.TH032 = ?9)',
     '[supplier, currency, return date (not used), invoice kind, tax type, type, number, line, project]: 0 item, 1 name, 2 spec, 4 unit, 5 small unit, 6 price, 7 amount, 8 warehouse, 9 lot, 10-12 order line, 13 quantity left, 14 receipt date, 16 lot management, 19 warehouse name, 20 stock item, 21 name/spec changeable, 22 project, 23 packing unit, 24 fixed-weight coupling, 25 packing quantity left, 26 production date, 27 expiry date, 28 re-inspection date, 30 units per piece, 31 pieces, 32 tax rate, 38 line type, 39 gift and spare, 33 pricing quantity, 35 stock unit, 36 quantity in the stock unit, 37 pricing unit');

-- a receipt line of a confirmed receipt that belongs to an order line
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTH', '20', 'V',
     'SELECT PURTH.TH004, PURTH.TH008 - PURTH.TH017 FROM PURTH JOIN PURTG ON PURTG.TG001 = PURTH.TH001 AND PURTG.TG002 = PURTH.TH002 WHERE PURTH.TH001 = ?1 AND PURTH.TH002 = ?2 AND PURTH.TH003 = ?3 AND PURTH.TH011 = ?4 AND PURTH.TH012 = ?5 AND PURTH.TH013 = ?6 AND PURTG.TG013 = ''Y'' AND (?7 = '''' OR PURTH.TH032 = ?7)',
     '[receipt type, number, line, order type, number, line, project]: 0 item, 1 quantity left');

-- an item in a warehouse, storage locations, lots, serial numbers
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMC', '01', 'V',
     'SELECT MC005, MC006, MC004, MC007, MC008, '''', '''', '''', '''', '''', '''', '''', MC003 FROM INVMC WHERE MC001 = ?1 AND MC002 = ?2',
     '[item, warehouse]: 0 stock, 1 packing stock, 2 safety stock, 3 last receipt, 4 last issue, 12 default location');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSNI', '02', 'V',
     'SELECT NI003 FROM CMSNI WHERE NI001 = ?1 AND NI002 = ?2',
     '[warehouse, location]: 0 name');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVME', '01', 'V',
     'SELECT ME004, ME005, ME006, ME007, ME008, ME009, ME003 FROM INVME WHERE ME001 = ?1 AND ME002 = ?2',
     '[item, lot]: 0 production date, 1 expiry date, 2 re-inspection date, 3 supplier, 4 first receipt, 5 closed, 6 description');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PSMMA', '05', 'V',
     'SELECT MA003, MA004, MA005, MA006 FROM PSMMA WHERE MA001 = ?1 AND MA002 = ?2 AND MA003 NOT IN ('''', ''********************'')',
     '[serial number, item]: a row when the serial is held under a lot: 0 lot, 1 warehouse, 2 location, 3 status');

-- pick windows of typed codes: suppliers by code (61) or by code and name (62), items by code and name (64), items by code (INVMH 01)
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURMA', '61', 'P',
     'SELECT MA001, MA002, MA005, MA003 FROM PURMA WHERE MA001 LIKE ?1 || ''%'' ORDER BY MA001',
     '[typed text]: 0 supplier, 1 short name, 2 currency, 3 full name');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURMA', '62', 'P',
     'SELECT MA001, MA002, MA005, MA003 FROM PURMA WHERE MA001 LIKE ''%'' || ?1 || ''%'' OR MA002 LIKE ''%'' || ?1 || ''%'' OR MA003 LIKE ''%'' || ?1 || ''%'' ORDER BY MA001',
     '[typed text]: 0 supplier, 1 short name, 2 currency, 3 full name');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMB', '64', 'P',
     'SELECT MB001, MB002, MB003, MB004 FROM INVMB WHERE MB001 LIKE ?1 || ''%'' OR MB002 LIKE ''%'' || ?1 || ''%'' ORDER BY MB001',
     '[typed text]: 0 item, 1 name, 2 spec, 3 stock unit');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMH', '01', 'P',
     'SELECT MB001, MB002, MB003, MB004 FROM INVMB WHERE MB001 LIKE ?1 || ''%'' ORDER BY MB001',
     '[typed text]: 0 item, 1 name, 2 spec, 3 stock unit');

-- ==========================================================================
-- Purchase-return line rules, save checks and pick windows
-- ==========================================================================

-- a unit the item converts to its stock unit
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMD', '01', 'V',
     'SELECT MD002, MD003, MD004 FROM INVMD WHERE MD001 = ?1 AND MD002 = ?2 AND MD003 <> 0 AND MD004 <> 0',
     '[item, unit]: a row when the unit converts: 0 unit, 1 quantity in the unit, 2 the same quantity in the stock unit');

-- the supplier's price of an item in force on a day
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURMB', '03', 'V',
     'SELECT MB006, MB007, MB008, MB005 FROM PURMB WHERE MB001 = ?1 AND MB002 = ?2 AND MB003 = ?3 AND MB004 = ?4 AND MB005 <= ?5 AND (COALESCE(MB009, '''') = '''' OR MB009 >= ?6) ORDER BY MB005 DESC LIMIT 1',
     '[item, supplier, currency, pricing unit, date, date]: 0 unit price, 1 price depends on the quantity, 2 price includes tax, 3 effective from');

-- the return-price limit of an item and of a document type
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMB', '04', 'V',
     'SELECT MB002, MB003, MB004, '''', '''', '''', '''', MB031, MB032 FROM INVMB WHERE MB001 = ?1',
     '[item]: 0 name, 1 spec, 2 stock unit, 7 return price limited, 8 allowed excess (a fraction)');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMQ', '14', 'V',
     'SELECT MQ002, MQ003, MQ008 FROM CMSMQ WHERE MQ001 = ?1',
     '[type]: 0 name, 1 nature, 2 return prices limited');

-- an order line by its key: its price
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTD', '04', 'V',
     'SELECT TD004, TD005, TD006, TD007, TD008, TD009, TD020, TD010, TD011 FROM PURTD WHERE TD001 = ?1 AND TD002 = ?2 AND TD003 = ?3',
     '[type, number, line]: 0 item, 1 name, 2 spec, 3 warehouse, 4 ordered, 5 unit, 6 pricing unit, 7 unit price, 8 amount');

-- what is left to return of a receipt line of a confirmed receipt of the return's supplier,
-- currency, invoice kind and tax type; 13 for documents of a multi-party-trade flow
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTH', '01', 'V',
     'SELECT PURTH.TH004, PURTH.TH005, PURTH.TH006, PURTH.TH007, PURTH.TH009, PURTH.TH018, PURTH.TH021, PURTH.TH010, PURTH.TH020, PURTH.TH014, '''', '''', '''', PURTH.TH008 - PURTH.TH017, '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', PURTH.TH025, PURTH.TH026 - PURTH.TH027 FROM PURTH JOIN PURTG ON PURTG.TG001 = PURTH.TH001 AND PURTG.TG002 = PURTH.TH002 WHERE PURTG.TG005 = ?1 AND PURTG.TG007 = ?2 AND PURTG.TG009 = ?4 AND PURTG.TG010 = ?5 AND PURTH.TH001 = ?6 AND PURTH.TH002 = ?7 AND PURTH.TH003 = ?8 AND PURTG.TG013 = ''Y''',
     '[supplier, currency, date (not used), invoice kind, tax type, type, number, line]: 0 item, 1 name, 2 spec, 3 warehouse, 4 unit, 5 price, 6 pricing unit, 7 lot, 8 location, 9 receipt date, 13 quantity left, 24 packing unit, 25 packing quantity left');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTH', '13', 'V',
     'SELECT PURTH.TH004, PURTH.TH005, PURTH.TH006, PURTH.TH007, PURTH.TH009, PURTH.TH018, PURTH.TH021, PURTH.TH010, PURTH.TH020, PURTH.TH014, '''', '''', '''', PURTH.TH008 - PURTH.TH017, '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', PURTH.TH025, PURTH.TH026 - PURTH.TH027 FROM PURTH JOIN PURTG ON PURTG.TG001 = PURTH.TH001 AND PURTG.TG002 = PURTH.TH002 WHERE PURTG.TG005 = ?1 AND PURTG.TG007 = ?2 AND PURTG.TG009 = ?4 AND PURTG.TG010 = ?5 AND PURTH.TH001 = ?6 AND PURTH.TH002 = ?7 AND PURTH.TH003 = ?8 AND PURTG.TG013 = ''Y''',
     '[supplier, currency, date (not used), invoice kind, tax type, type, number, line]: 0 item, 1 name, 2 spec, 3 warehouse, 4 unit, 5 price, 6 pricing unit, 7 lot, 8 location, 9 receipt date, 13 quantity left, 24 packing unit, 25 packing quantity left');

-- what is left to return of an order line of a confirmed order of the return's supplier,
-- currency and tax type (received less returned); 09 for documents of a flow, which read the
-- received packing quantity in column 31 instead of 25
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTD', '03', 'V',
     'SELECT PURTD.TD004, PURTD.TD005, PURTD.TD006, PURTD.TD007, PURTD.TD015 - PURTD.TD017, PURTD.TD008, PURTD.TD009, PURTD.TD010, PURTD.TD020, '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', PURTD.TD023, PURTD.TD025 FROM PURTD JOIN PURTC ON PURTC.TC001 = PURTD.TD001 AND PURTC.TC002 = PURTD.TD002 WHERE PURTD.TD001 = ?1 AND PURTD.TD002 = ?2 AND PURTD.TD003 = ?3 AND PURTC.TC004 = ?4 AND PURTC.TC005 = ?5 AND PURTC.TC008 = ?6 AND PURTC.TC014 = ''Y''',
     '[type, number, line, supplier, currency, tax type]: 0 item, 1 name, 2 spec, 3 warehouse, 4 quantity left, 5 ordered, 6 unit, 7 unit price, 8 pricing unit, 24 packing unit, 25 received packing quantity');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTD', '09', 'V',
     'SELECT PURTD.TD004, PURTD.TD005, PURTD.TD006, PURTD.TD007, PURTD.TD015 - PURTD.TD017, PURTD.TD008, PURTD.TD009, PURTD.TD010, PURTD.TD020, '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', '''', PURTD.TD023, '''', '''', '''', '''', '''', '''', PURTD.TD025 FROM PURTD JOIN PURTC ON PURTC.TC001 = PURTD.TD001 AND PURTC.TC002 = PURTD.TD002 WHERE PURTD.TD001 = ?1 AND PURTD.TD002 = ?2 AND PURTD.TD003 = ?3 AND PURTC.TC004 = ?4 AND PURTC.TC005 = ?5 AND PURTC.TC008 = ?6 AND PURTC.TC014 = ''Y''',
     '[type, number, line, supplier, currency, tax type]: 0 item, 1 name, 2 spec, 3 warehouse, 4 quantity left, 5 ordered, 6 unit, 7 unit price, 8 pricing unit, 24 packing unit, 31 received packing quantity');

-- a warehouse of a factory
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMC', '03', 'V',
     'SELECT MC002, MC003, MC004, MC005, MC006 FROM CMSMC WHERE MC001 = ?1 AND MC003 = ?2',
     '[warehouse, factory]: a row when the warehouse belongs to the factory: 0 name, 1 factory, 2 kind, 3 locations used, 4 counted in stock');

-- pick windows of the return's header and lines: the columns the form fills come first
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('BOMMI', '01', 'P',
     'SELECT MI001, MI002, MI003, MI004 FROM BOMMI ORDER BY MI001',
     '0 engineering item, 1 name, 2 spec, 3 unit');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVMD', '01', 'P',
     'SELECT unit, factor, COALESCE(CMSMU.MU002, '''') FROM (SELECT 0 AS stock, MB004 AS unit, 1.0 AS factor FROM INVMB WHERE MB001 = ?1 UNION ALL SELECT 1, MD002, MD004 / MD003 FROM INVMD WHERE MD001 = ?1 AND MD003 <> 0 AND MD004 <> 0) LEFT JOIN CMSMU ON CMSMU.MU001 = unit ORDER BY stock, unit',
     '[item]: the stock unit, then the units that convert to it: 0 unit, 1 how many of the stock unit one of it holds, 2 unit name');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSNI', '01', 'P',
     'SELECT NI002, NI003, NI001 FROM CMSNI WHERE NI001 = ?1 ORDER BY NI002',
     '[warehouse]: 0 location, 1 name, 2 warehouse');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVML', '03', 'P',
     'SELECT INVML.ML004, INVML.ML005, INVML.ML002, INVML.ML003, COALESCE(INVME.ME003, ''''), COALESCE(INVME.ME005, '''') FROM INVML LEFT JOIN CMSMC ON CMSMC.MC001 = INVML.ML002 LEFT JOIN INVME ON INVME.ME001 = INVML.ML001 AND INVME.ME002 = INVML.ML004 WHERE INVML.ML001 = ?1 AND INVML.ML005 > 0 AND INVML.ML004 <> ''********************'' AND (?2 = '''' OR INVML.ML002 = ?2) AND (?3 IN ('''', ''**********'', ''##########'') OR INVML.ML003 = ?3) AND (?4 = '''' OR CMSMC.MC003 = ?4) ORDER BY INVML.ML004, INVML.ML002, INVML.ML003',
     '[item, warehouse, location, factory; empty ones and a location of ten * or # do not filter]: lots in stock: 0 lot, 1 quantity in the stock unit, 2 warehouse, 3 location, 4 lot description, 5 expiry date');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTD', '11', 'P',
     'SELECT PURTD.TD001, PURTD.TD002, PURTD.TD003, PURTD.TD004, PURTD.TD005, PURTD.TD006, PURTD.TD015 - PURTD.TD017, PURTD.TD009, PURTD.TD010, PURTC.TC003 FROM PURTD JOIN PURTC ON PURTC.TC001 = PURTD.TD001 AND PURTC.TC002 = PURTD.TD002 WHERE PURTC.TC004 = ?1 AND PURTC.TC005 = ?2 AND PURTC.TC008 = ?3 AND PURTC.TC014 = ''Y'' AND PURTD.TD015 - PURTD.TD017 > 0 AND (?4 = '''' OR PURTD.TD004 = ?4) AND (?7 = '''' OR PURTD.TD013 = ?7) ORDER BY PURTD.TD001, PURTD.TD002, PURTD.TD003',
     '[supplier, currency, tax type, item, tax rate, line kind, project; an empty item or project does not filter]: lines of confirmed orders with something to return: 0-2 order type, number and line, 3 item, 4 name, 5 spec, 6 quantity left, 7 unit, 8 unit price, 9 order date');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTH', '15', 'P',
     'SELECT PURTH.TH001, PURTH.TH002, PURTH.TH003, PURTH.TH004, PURTH.TH005, PURTH.TH006, PURTH.TH008 - PURTH.TH017, PURTH.TH009, PURTH.TH018, PURTG.TG003, PURTH.TH010 FROM PURTH JOIN PURTG ON PURTG.TG001 = PURTH.TH001 AND PURTG.TG002 = PURTH.TH002 WHERE PURTG.TG005 = ?1 AND PURTG.TG007 = ?2 AND PURTG.TG009 = ?3 AND PURTG.TG010 = ?4 AND PURTG.TG013 = ''Y'' AND (?6 = '''' OR PURTG.TG003 <= ?6) AND PURTH.TH008 - PURTH.TH017 > 0 AND (?8 = '''' OR PURTH.TH032 = ?8) ORDER BY PURTH.TH001, PURTH.TH002, PURTH.TH003',
     '[supplier, currency, invoice kind, tax type, invoice number, date, line kind, project; an empty date or project does not filter]: lines of confirmed receipts up to the date with something left to return: 0-2 receipt type, number and line, 3 item, 4 name, 5 spec, 6 quantity left, 7 unit, 8 unit price, 9 receipt date, 10 lot');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURTH', '16', 'P',
     'SELECT PURTH.TH001, PURTH.TH002, PURTH.TH003, PURTH.TH004, PURTH.TH005, PURTH.TH006, PURTH.TH008 - PURTH.TH017, PURTH.TH009, PURTH.TH018, PURTG.TG003, PURTH.TH010 FROM PURTH JOIN PURTG ON PURTG.TG001 = PURTH.TH001 AND PURTG.TG002 = PURTH.TH002 WHERE PURTG.TG005 = ?1 AND PURTG.TG007 = ?2 AND PURTG.TG009 = ?3 AND PURTG.TG010 = ?4 AND PURTG.TG013 = ''Y'' AND (?6 = '''' OR PURTG.TG003 <= ?6) AND PURTH.TH008 - PURTH.TH017 > 0 AND (?7 = '''' OR PURTH.TH004 = ?7) AND (?8 = '''' OR PURTH.TH032 = ?8) ORDER BY PURTH.TH001, PURTH.TH002, PURTH.TH003',
     '[supplier, currency, invoice kind, tax type, invoice number, date, item, project; an empty date, item or project does not filter]: as 15, for documents of a multi-party-trade flow');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('INVLD', '01', 'P',
     'SELECT NO001, NO002, NO003, NO004, NO005 FROM CMSNO ORDER BY NO001',
     '[item (not used)]: the projects: 0 project, 1 name, 2 start, 3 end, 4 closed');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSME', '01', 'P',
     'SELECT ME001, ME002, ME003 FROM CMSME ORDER BY ME001',
     '0 department, 1 name, 2 factory');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMB', '01', 'P',
     'SELECT MB001, MB002, MB003 FROM CMSMB ORDER BY MB001',
     '0 factory, 1 name, 2 address');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('MTPMA', '03', 'P',
     'SELECT MTPMA.MA001, MTPMA.MA002, MTPMA.MA004, COALESCE(PURMA.MA002, ''''), MTPMA.MA006 FROM MTPMA LEFT JOIN PURMA ON PURMA.MA001 = MTPMA.MA004 WHERE MTPMA.MA003 = ?1 ORDER BY MTPMA.MA001',
     '[side]: 0 flow, 1 name, 2 supplier, 3 supplier name, 4 database');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSMG', '01', 'P',
     'SELECT MG003, MG002, MG004, MG001 FROM CMSMG WHERE MG001 = ?1 ORDER BY MG002 DESC',
     '[currency]: its rates, newest first: 0 buying rate, 1 effective from, 2 selling rate, 3 currency');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSNA', '01', 'P',
     'SELECT NA002, NA003, NA004 FROM CMSNA WHERE NA001 = ?1 ORDER BY NA002',
     '[kind]: 0 terms, 1 name, 2 days to pay');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CUSTA', '01', 'P',
     'SELECT TA001, TA002, TA003, TA004 FROM CUSTA ORDER BY TA001',
     '0 handbook, 1 name, 2 valid from, 3 valid until');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('CMSNO', '01', 'P',
     'SELECT NO001, NO002, NO003, NO004, NO005 FROM CMSNO ORDER BY NO001',
     '0 project, 1 name, 2 start, 3 end, 4 closed');
INSERT OR REPLACE INTO KRVLK (LK001, LK002, LK003, LK004, LK005) VALUES
    ('PURMB', '15', 'P',
     'SELECT INVMB.MB001, INVMB.MB002, INVMB.MB003, INVMB.MB066, PURMB.MB006, INVMB.MB022, PURMB.MB004, PURMB.MB001, INVMB.MB090, INVMB.MB091, PURMB.MB010, PURMB.MB005 FROM PURMB JOIN INVMB ON INVMB.MB001 = PURMB.MB001 WHERE PURMB.MB002 = ?2 AND PURMB.MB003 = ?3 AND PURMB.MB005 <= ?4 AND (COALESCE(PURMB.MB009, '''') = '''' OR PURMB.MB009 >= ?5) AND (?1 = '''' OR PURMB.MB001 = ?1) AND NOT EXISTS (SELECT 1 FROM PURMB AS newer WHERE newer.MB001 = PURMB.MB001 AND newer.MB002 = PURMB.MB002 AND newer.MB003 = PURMB.MB003 AND newer.MB004 = PURMB.MB004 AND newer.MB005 > PURMB.MB005 AND newer.MB005 <= ?4) ORDER BY PURMB.MB001, PURMB.MB004',
     '[item, supplier, currency, date, date; an empty item does not filter]: the supplier''s prices in force on the day: 0 stock item, 1 name, 2 spec, 3 name/spec changeable, 4 unit price, 5 lot management, 6 pricing unit, 7 item, 8 packing unit, 9 fixed-weight coupling, 10 the supplier''s item code, 11 effective from');
