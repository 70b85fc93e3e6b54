-- Schema of the peers' database: the suite's tables that the application
-- server, the host's lookups and the transaction manager read and write.
--
-- Conventions (SCHEMA.md has the reasons):
--   * Every table starts with the audit fields COMPANY, CREATOR, USR_GROUP,
--     CREATE_DATE, MODIFIER, MODI_DATE (dates 'YYYYMMDD') and the row
--     version FLAG, raised by one (modulo 1000) on every update.
--   * VARCHAR(n): text stored as UTF-8; n is the field size the client works
--     with (bytes of its code page). SQLite does not enforce it.
--   * REAL for amounts, quantities, prices and rates; INTEGER for counts.
--   * Dates are 8-character texts 'YYYYMMDD'.
--   * Columns are named by the table code's last two letters and three digits.
--   * The trigger that raises FLAG on every update is made for each table by
--     Database::CreateSchema, not written here.


-- ==========================================================================
-- Suite administration: users, companies, programs, rights, settings
-- ==========================================================================

-- KRVMA: users known to the suite (the host's logon list).
CREATE TABLE KRVMA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MA001       VARCHAR(10) NOT NULL,       -- user id
    MA002       VARCHAR(30) DEFAULT '',     -- name
    MA003       VARCHAR(30) DEFAULT '',     -- English name
    MA004       VARCHAR(10) DEFAULT '',     -- default company (KRVMB)
    MA005       VARCHAR(4) DEFAULT '',      -- user-interface code page: '936', '950' or '437'
    MA006       VARCHAR(1) DEFAULT '',      -- active 'Y'/'N'
    PRIMARY KEY (MA001)
);

-- KRVMB: companies and their databases.
CREATE TABLE KRVMB (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MB001       VARCHAR(10) NOT NULL,       -- company id
    MB002       VARCHAR(60) DEFAULT '',     -- name
    MB003       VARCHAR(60) DEFAULT '',     -- English name
    MB004       VARCHAR(20) DEFAULT '',     -- database name
    MB005       VARCHAR(4) DEFAULT '',      -- database code page
    PRIMARY KEY (MB001)
);

-- ADMMB: programs of the suite.
CREATE TABLE ADMMB (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MB001       VARCHAR(10) NOT NULL,       -- program id, e.g. 'VORX52'
    MB002       VARCHAR(60) DEFAULT '',     -- name (simplified Chinese)
    MB003       VARCHAR(3) DEFAULT '',      -- module, e.g. 'PUR'
    MB011       VARCHAR(60) DEFAULT '',     -- English name
    MB012       VARCHAR(60) DEFAULT '',     -- traditional Chinese name
    MB013       VARCHAR(255) DEFAULT '',    -- remark
    PRIMARY KEY (MB001)
);

-- ADMME: user groups.
CREATE TABLE ADMME (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    ME001       VARCHAR(10) NOT NULL,       -- group id
    ME002       VARCHAR(30) DEFAULT '',     -- name
    PRIMARY KEY (ME001)
);

-- ADMMF: users of the company.
CREATE TABLE ADMMF (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MF001       VARCHAR(10) NOT NULL,       -- user id (KRVMA)
    MF002       VARCHAR(30) DEFAULT '',     -- name
    MF003       VARCHAR(6) DEFAULT '',      -- department (CMSME)
    MF004       VARCHAR(10) DEFAULT '',     -- the user's group: USER_GROUP (ADMME)
    MF005       VARCHAR(1) DEFAULT '',      -- super user 'Y'/'N'
    MF006       VARCHAR(8) DEFAULT '',      -- valid until 'YYYYMMDD'; '' without end
    PRIMARY KEY (MF001)
);

-- ADMMH: group memberships: GROUP_LIST is the quoted MH002 of a user's rows.
CREATE TABLE ADMMH (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MH001       VARCHAR(10) NOT NULL,       -- user id (ADMMF)
    MH002       VARCHAR(10) NOT NULL,       -- group id (ADMME)
    PRIMARY KEY (MH001, MH002),
    FOREIGN KEY (MH001) REFERENCES ADMMF (MF001) ON DELETE CASCADE,
    FOREIGN KEY (MH002) REFERENCES ADMME (ME001) ON DELETE CASCADE
);

-- ADMMG: rights per program: POWER_DATA is MG003..MG008 joined by ','; a user row wins over the row of the user's group.
CREATE TABLE ADMMG (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MG001       VARCHAR(10) NOT NULL,       -- user id, or ten '*' for a group row
    MG002       VARCHAR(10) NOT NULL,       -- program id (ADMMB)
    MG003       VARCHAR(1) DEFAULT '',      -- POWER_DATA element 0: may run the program 'Y'/'N'
    MG004       VARCHAR(1) DEFAULT '',      -- element 1: 'Y'/'N'
    MG005       VARCHAR(1) DEFAULT '',      -- element 2: owner mode 'Y'/'N'
    MG006       VARCHAR(12) DEFAULT '',     -- element 3: flags modify..void of own documents (12 positions)
    MG007       VARCHAR(7) DEFAULT '',      -- element 4: flags for documents of the user's groups
    MG008       VARCHAR(7) DEFAULT '',      -- element 5: flags for other users' documents
    MG009       VARCHAR(10) NOT NULL,       -- group id of a group row; '' on a user row
    MG010       VARCHAR(255) DEFAULT '',    -- EX_POWER: component enabling overrides
    PRIMARY KEY (MG001, MG002, MG009)
);

-- ADMMQ: sign-off settings per program and document type.
CREATE TABLE ADMMQ (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MQ001       VARCHAR(10) NOT NULL,       -- program id
    MQ002       VARCHAR(4) NOT NULL,        -- document type, or '****' for every type
    MQ003       VARCHAR(10) DEFAULT '',     -- sign-off flow
    MQ004       VARCHAR(1) DEFAULT '',      -- sign-off kind
    PRIMARY KEY (MQ001, MQ002)
);

-- ADMMR: links of a program's fields to other programs (a click with Ctrl on a
-- field opens the target program on the linked values), also read by sign-off flows.
CREATE TABLE ADMMR (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MR001       VARCHAR(10) NOT NULL,       -- program id
    MR002       VARCHAR(4) NOT NULL,        -- document type, or '****' for every type
    MR003       VARCHAR(10) DEFAULT '',     -- field whose text chooses among the rows ('' the first row)
    MR004       VARCHAR(10) DEFAULT '',     -- source field A
    MR005       VARCHAR(10) DEFAULT '',     -- source field B (for a sign-off flow: the table of MR007)
    MR006       VARCHAR(10) DEFAULT '',     -- target program
    MR007       VARCHAR(10) DEFAULT '',     -- target field X (condition on A)
    MR008       VARCHAR(10) DEFAULT '',     -- target field Y (condition on B)
    MR009       VARCHAR(4) DEFAULT '',      -- separator joining A and B into one value
    MR010       VARCHAR(20) DEFAULT '',     -- text of the MR003 field that chooses this row
    MR011       VARCHAR(4) NOT NULL,        -- order among the program's links
    PRIMARY KEY (MR001, MR002, MR011)
);

-- ADMNH: colour rules per program (colour-manager XML).
CREATE TABLE ADMNH (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NH001       VARCHAR(10) NOT NULL,       -- program id, upper case
    NH002       VARCHAR(60) DEFAULT '',     -- description
    NH003       TEXT DEFAULT '',            -- colour-manager XML
    PRIMARY KEY (NH001)
);

-- ADMNS: server settings per program, answered by SvrData as name=value lines.
CREATE TABLE ADMNS (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NS001       VARCHAR(10) NOT NULL,       -- program id
    NS002       VARCHAR(30) NOT NULL,       -- setting name: M11_TABLE, M11_KEY, M11_SELECT, D11_..., F11_..., BaseLimited, MAX_RECORD
    NS003       TEXT DEFAULT '',            -- value
    NS004       VARCHAR(60) DEFAULT '',     -- description
    PRIMARY KEY (NS001, NS002)
);

-- ADMNU: user settings document (MT_User XML) answered by GetFormat.
CREATE TABLE ADMNU (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NU001       VARCHAR(10) NOT NULL,       -- company id
    NU002       VARCHAR(10) NOT NULL,       -- user id; '' holds the company's default for every user
    NU003       VARCHAR(10) NOT NULL,       -- program id
    NU004       TEXT DEFAULT '',            -- MT_User XML
    PRIMARY KEY (NU001, NU002, NU003)
);

-- ADMNV: user options behind GetUserDefine/SetUserDefine, one XML per section.
CREATE TABLE ADMNV (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NV001       VARCHAR(10) NOT NULL,       -- company id
    NV002       VARCHAR(10) NOT NULL,       -- user id
    NV003       VARCHAR(10) NOT NULL,       -- program id
    NV004       VARCHAR(40) NOT NULL,       -- section, e.g. 'NumberFieldsSetting', 'InputSettings003'
    NV005       TEXT DEFAULT '',            -- XML whose root's children hold the section's keys
    PRIMARY KEY (NV001, NV002, NV003, NV004)
);

-- ADMNF: number-field definitions: the precision and scale of numeric columns,
-- which bound what the client lets a user type (validator lookup NUMFD 01).
CREATE TABLE ADMNF (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NF001       VARCHAR(10) NOT NULL,       -- table
    NF002       VARCHAR(20) NOT NULL,       -- column
    NF003       INTEGER DEFAULT 0,          -- precision: all digits
    NF004       INTEGER DEFAULT 0,          -- scale: digits after the point
    PRIMARY KEY (NF001, NF002)
);

-- ADMNY: system settings answered by GetSysInfo.
CREATE TABLE ADMNY (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NY001       VARCHAR(10) NOT NULL,       -- company id
    NY002       VARCHAR(10) NOT NULL,       -- name: SYS001..., KRV002
    NY003       VARCHAR(255) DEFAULT '',    -- value
    NY004       VARCHAR(60) DEFAULT '',     -- description
    PRIMARY KEY (NY001, NY002)
);

-- DOCUS: saved query plans (provider pvdConSave); CREATOR is the plan's owner.
CREATE TABLE DOCUS (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) NOT NULL,
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NCONDITION  VARCHAR(20) NOT NULL,       -- plan name
    PROGRAMME   VARCHAR(10) NOT NULL,       -- program id
    VCONDITION  TEXT DEFAULT '',            -- plan content
    ActivePage  INTEGER DEFAULT 0,          -- page of the query dialog: 0 grid, 1 header, 2 lines
    PRIMARY KEY (CREATOR, PROGRAMME, NCONDITION)
);


-- ==========================================================================
-- Common data
-- ==========================================================================

-- CMSMQ: document types.
CREATE TABLE CMSMQ (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MQ001       VARCHAR(4) NOT NULL,        -- document type
    MQ002       VARCHAR(10) DEFAULT '',     -- short name
    MQ003       VARCHAR(2) DEFAULT '',      -- nature: '33' purchase order, '34' receipt, '35' purchase return, '29' multi-party-trade return
    MQ004       VARCHAR(1) DEFAULT '',      -- numbering: '1' date 'YYYYMMDD' + 3 digits, '2' 'YYMM' + 7 digits, '4' typed by hand
    MQ005       VARCHAR(60) DEFAULT '',     -- full name
    MQ006       VARCHAR(1) DEFAULT '',      -- confirm after add 'Y'/'N'
    MQ007       VARCHAR(1) DEFAULT '',      -- print after add 'Y'/'N'
    MQ008       VARCHAR(1) DEFAULT '',      -- return prices limited 'Y'/'N'
    MQ009       VARCHAR(1) DEFAULT '',      -- lines must reference an order line, and its item 'Y'/'N'
    MQ024       VARCHAR(1) DEFAULT '',      -- item entry mode: '1' item code, '2' item alias
    MQC02       VARCHAR(1) DEFAULT '',      -- line type editable 'Y'/'N'
    PRIMARY KEY (MQ001)
);

-- CMSMB: factories.
CREATE TABLE CMSMB (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MB001       VARCHAR(6) NOT NULL,        -- factory
    MB002       VARCHAR(20) DEFAULT '',     -- name
    MB003       VARCHAR(255) DEFAULT '',    -- address
    MB004       VARCHAR(1) DEFAULT '',      -- default factory of new documents 'Y'/'N'
    PRIMARY KEY (MB001)
);

-- CMSMC: warehouses.
CREATE TABLE CMSMC (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MC001       VARCHAR(10) NOT NULL,       -- warehouse
    MC002       VARCHAR(20) DEFAULT '',     -- name
    MC003       VARCHAR(6) DEFAULT '',      -- factory (CMSMB)
    MC004       VARCHAR(1) DEFAULT '',      -- kind: '1' stock, '2' rejects, '3' consignment
    MC005       VARCHAR(1) DEFAULT '',      -- storage locations used 'Y'/'N'
    MC006       VARCHAR(1) DEFAULT '',      -- counted in stock 'Y'/'N'
    PRIMARY KEY (MC001)
);

-- CMSNI: storage locations of a warehouse.
CREATE TABLE CMSNI (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NI001       VARCHAR(10) NOT NULL,       -- warehouse (CMSMC)
    NI002       VARCHAR(10) NOT NULL,       -- location
    NI003       VARCHAR(30) DEFAULT '',     -- name
    PRIMARY KEY (NI001, NI002),
    FOREIGN KEY (NI001) REFERENCES CMSMC (MC001) ON DELETE CASCADE
);

-- CMSME: departments.
CREATE TABLE CMSME (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    ME001       VARCHAR(6) NOT NULL,        -- department
    ME002       VARCHAR(20) DEFAULT '',     -- name
    ME003       VARCHAR(6) DEFAULT '',      -- factory (CMSMB)
    PRIMARY KEY (ME001)
);

-- CMSMF: currencies and their decimals.
CREATE TABLE CMSMF (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MF001       VARCHAR(4) NOT NULL,        -- currency
    MF002       VARCHAR(20) DEFAULT '',     -- name
    MF003       INTEGER DEFAULT 0,          -- decimals of unit prices
    MF004       INTEGER DEFAULT 0,          -- decimals of amounts
    MF005       INTEGER DEFAULT 0,          -- decimals of unit costs
    MF006       INTEGER DEFAULT 0,          -- decimals of cost amounts
    MF007       VARCHAR(4) DEFAULT '',      -- symbol
    PRIMARY KEY (MF001)
);

-- CMSMG: exchange rates by date: the rate of a day is the row with the latest MG002 not after it.
CREATE TABLE CMSMG (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MG001       VARCHAR(4) NOT NULL,        -- currency (CMSMF)
    MG002       VARCHAR(8) NOT NULL,        -- effective from 'YYYYMMDD'
    MG003       REAL DEFAULT 0,             -- buying rate (rate kind 'I')
    MG004       REAL DEFAULT 0,             -- selling rate (rate kind 'O')
    PRIMARY KEY (MG001, MG002),
    FOREIGN KEY (MG001) REFERENCES CMSMF (MF001) ON DELETE CASCADE
);

-- CMSMU: units of measure.
CREATE TABLE CMSMU (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MU001       VARCHAR(4) NOT NULL,        -- unit
    MU002       VARCHAR(20) DEFAULT '',     -- name
    MU003       VARCHAR(20) DEFAULT '',     -- English name
    MU004       INTEGER DEFAULT 0,          -- decimals of quantities
    PRIMARY KEY (MU001)
);

-- CMSNA: payment terms.
CREATE TABLE CMSNA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NA001       VARCHAR(1) NOT NULL,        -- kind: '1' purchase, '2' sales
    NA002       VARCHAR(6) NOT NULL,        -- payment terms
    NA003       VARCHAR(30) DEFAULT '',     -- name
    NA004       INTEGER DEFAULT 0,          -- days to pay
    PRIMARY KEY (NA001, NA002)
);

-- CMSNO: projects.
CREATE TABLE CMSNO (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NO001       VARCHAR(20) NOT NULL,       -- project
    NO002       VARCHAR(255) DEFAULT '',    -- name
    NO003       VARCHAR(8) DEFAULT '',      -- start date
    NO004       VARCHAR(8) DEFAULT '',      -- end date
    NO005       VARCHAR(1) DEFAULT '',      -- closed 'Y'/'N'
    PRIMARY KEY (NO001)
);

-- CMSNK: tax types.
CREATE TABLE CMSNK (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NK001       VARCHAR(1) NOT NULL,        -- tax type: '1' included, '2' added, '3' zero rate, '4' exempt, '9' not taxed
    NK002       VARCHAR(20) DEFAULT '',     -- name
    NK003       VARCHAR(30) DEFAULT '',     -- English name
    PRIMARY KEY (NK001)
);

-- CMSNJ: invoice kinds per invoice regime (SYS026).
CREATE TABLE CMSNJ (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    NJ001       VARCHAR(1) NOT NULL,        -- invoice regime: '1' digit kinds, '2' letter kinds
    NJ002       VARCHAR(1) NOT NULL,        -- invoice kind
    NJ003       VARCHAR(30) DEFAULT '',     -- name
    NJ004       VARCHAR(1) DEFAULT '',      -- tax type the kind sets (CMSNK); '' leaves it
    PRIMARY KEY (NJ001, NJ002)
);


-- ==========================================================================
-- Customers, suppliers, trade flows, customs
-- ==========================================================================

-- PURMA: suppliers.
CREATE TABLE PURMA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MA001       VARCHAR(10) NOT NULL,       -- supplier
    MA002       VARCHAR(20) DEFAULT '',     -- short name
    MA003       VARCHAR(72) DEFAULT '',     -- full name
    MA004       VARCHAR(20) DEFAULT '',     -- tax id
    MA005       VARCHAR(4) DEFAULT '',      -- currency (CMSMF)
    MA006       VARCHAR(6) DEFAULT '',      -- payment terms (CMSNA kind '1')
    MA007       VARCHAR(1) DEFAULT '',      -- status: '1' active, '2' suspended, '3' closed
    MA008       VARCHAR(1) DEFAULT '',      -- invoice kind (CMSNJ)
    MA009       VARCHAR(1) DEFAULT '',      -- tax type (CMSNK)
    MA010       REAL DEFAULT 0,             -- tax rate, a fraction (0.13 for 13 %)
    MA011       VARCHAR(30) DEFAULT '',     -- contact
    MA012       VARCHAR(20) DEFAULT '',     -- telephone
    MA013       VARCHAR(255) DEFAULT '',    -- address
    MA053       VARCHAR(1) DEFAULT '',      -- tax computed on the document header 'Y'/'N'
    PRIMARY KEY (MA001)
);

-- PURMB: supplier prices of items.
CREATE TABLE PURMB (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MB001       VARCHAR(20) NOT NULL,       -- item (INVMB)
    MB002       VARCHAR(10) NOT NULL,       -- supplier (PURMA)
    MB003       VARCHAR(4) NOT NULL,        -- currency
    MB004       VARCHAR(4) NOT NULL,        -- pricing unit
    MB005       VARCHAR(8) NOT NULL,        -- effective from 'YYYYMMDD'
    MB006       REAL DEFAULT 0,             -- unit price
    MB007       VARCHAR(1) DEFAULT '',      -- price depends on the quantity 'Y'/'N'
    MB008       VARCHAR(1) DEFAULT '',      -- price includes tax 'Y'/'N'
    MB009       VARCHAR(8) DEFAULT '',      -- valid until; '' without end
    MB010       VARCHAR(30) DEFAULT '',     -- the supplier's item code
    PRIMARY KEY (MB001, MB002, MB003, MB004, MB005)
);

-- COPMA: customers.
CREATE TABLE COPMA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MA001       VARCHAR(10) NOT NULL,       -- customer
    MA002       VARCHAR(20) DEFAULT '',     -- short name
    MA003       VARCHAR(72) DEFAULT '',     -- full name
    MA004       VARCHAR(1) DEFAULT '',      -- status: '1' active, '2' suspended, '3' closed
    PRIMARY KEY (MA001)
);

-- MTPMA: multi-party-trade flows.
CREATE TABLE MTPMA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MA001       VARCHAR(2) NOT NULL,        -- flow
    MA002       VARCHAR(40) DEFAULT '',     -- name
    MA003       VARCHAR(1) DEFAULT '',      -- side: '1' sales, '2' purchase
    MA004       VARCHAR(10) DEFAULT '',     -- supplier (PURMA)
    MA005       VARCHAR(6) DEFAULT '',      -- payment terms (CMSNA)
    MA006       VARCHAR(20) DEFAULT '',     -- database the flow belongs to
    PRIMARY KEY (MA001)
);

-- CUSTA: customs handbooks.
CREATE TABLE CUSTA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TA001       VARCHAR(15) NOT NULL,       -- handbook
    TA002       VARCHAR(60) DEFAULT '',     -- name
    TA003       VARCHAR(8) DEFAULT '',      -- valid from
    TA004       VARCHAR(8) DEFAULT '',      -- valid until
    PRIMARY KEY (TA001)
);


-- ==========================================================================
-- Items and stock
-- ==========================================================================

-- INVMB: items (formal items).
CREATE TABLE INVMB (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MB001       VARCHAR(20) NOT NULL,       -- item
    MB002       VARCHAR(60) DEFAULT '',     -- name
    MB003       VARCHAR(60) DEFAULT '',     -- item spec (size, model)
    MB004       VARCHAR(4) DEFAULT '',      -- stock unit (CMSMU)
    MB006       VARCHAR(4) DEFAULT '',      -- small unit (dual-unit mode)
    MB017       VARCHAR(10) DEFAULT '',     -- default warehouse (CMSMC)
    MB022       VARCHAR(1) DEFAULT '',      -- lot management: 'Y' required, 'T' and 'W' with warning, 'N' none
    MB023       INTEGER DEFAULT 0,          -- shelf life, in MB025 units
    MB024       INTEGER DEFAULT 0,          -- re-inspection interval, in MB025 units
    MB025       VARCHAR(1) DEFAULT '',      -- unit of MB023/MB024: '1' days, '2' months
    MB026       VARCHAR(1) DEFAULT '',      -- shelf-life managed 'Y'/'N'
    MB027       VARCHAR(1) DEFAULT '',      -- restricted sale 'Y'/'N'
    MB028       VARCHAR(60) DEFAULT '',     -- manufacturer
    MB029       VARCHAR(30) DEFAULT '',     -- approval number
    MB030       VARCHAR(1) DEFAULT '',      -- blocked 'Y'/'N'
    MB031       VARCHAR(1) DEFAULT '',      -- return price limited 'Y'/'N'
    MB032       REAL DEFAULT 0,             -- allowed excess over the limited return price, a fraction
    MB057       REAL DEFAULT 0,             -- standard cost: material
    MB058       REAL DEFAULT 0,             -- standard cost: labour
    MB059       REAL DEFAULT 0,             -- standard cost: overhead
    MB060       REAL DEFAULT 0,             -- standard cost: processing
    MB064       REAL DEFAULT 0,             -- stock quantity in MB004
    MB065       REAL DEFAULT 0,             -- stock value, local currency
    MB066       VARCHAR(1) DEFAULT '',      -- name and spec may be changed on documents 'Y'/'N'
    MB090       VARCHAR(4) DEFAULT '',      -- packing unit
    MB091       VARCHAR(1) DEFAULT '',      -- fixed-weight coupling of quantity and packing quantity: 'Y', 'y' or 'N'
    MB148       VARCHAR(4) DEFAULT '',      -- purchase unit
    MB149       VARCHAR(4) DEFAULT '',      -- pricing unit
    MB453       VARCHAR(10) DEFAULT '',     -- serial-number encoding rule (BMSMB)
    MB454       VARCHAR(1) DEFAULT '',      -- serial-managed 'Y'/'N'
    PRIMARY KEY (MB001)
);

-- INVMC: items per warehouse.
CREATE TABLE INVMC (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MC001       VARCHAR(20) NOT NULL,       -- item (INVMB)
    MC002       VARCHAR(10) NOT NULL,       -- warehouse (CMSMC)
    MC003       VARCHAR(10) DEFAULT '',     -- default storage location
    MC004       REAL DEFAULT 0,             -- safety stock
    MC005       REAL DEFAULT 0,             -- stock quantity in the stock unit
    MC006       REAL DEFAULT 0,             -- stock packing quantity
    MC007       VARCHAR(8) DEFAULT '',      -- last receipt date
    MC008       VARCHAR(8) DEFAULT '',      -- last issue date
    PRIMARY KEY (MC001, MC002),
    FOREIGN KEY (MC001) REFERENCES INVMB (MB001) ON DELETE CASCADE,
    FOREIGN KEY (MC002) REFERENCES CMSMC (MC001)
);

-- INVMD: unit conversions: MD003 of unit MD002 equal MD004 of the stock unit.
CREATE TABLE INVMD (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MD001       VARCHAR(20) NOT NULL,       -- item (INVMB)
    MD002       VARCHAR(4) NOT NULL,        -- unit
    MD003       REAL DEFAULT 0,             -- quantity in MD002
    MD004       REAL DEFAULT 0,             -- the same quantity in the stock unit
    PRIMARY KEY (MD001, MD002),
    FOREIGN KEY (MD001) REFERENCES INVMB (MB001) ON DELETE CASCADE
);

-- INVME: lots.
CREATE TABLE INVME (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    ME001       VARCHAR(20) NOT NULL,       -- item (INVMB)
    ME002       VARCHAR(20) NOT NULL,       -- lot
    ME003       VARCHAR(80) DEFAULT '',     -- lot description
    ME004       VARCHAR(8) DEFAULT '',      -- production date
    ME005       VARCHAR(8) DEFAULT '',      -- expiry date
    ME006       VARCHAR(8) DEFAULT '',      -- re-inspection date
    ME007       VARCHAR(10) DEFAULT '',     -- supplier
    ME008       VARCHAR(8) DEFAULT '',      -- first receipt date
    ME009       VARCHAR(1) DEFAULT '',      -- closed 'Y'/'N'
    PRIMARY KEY (ME001, ME002),
    FOREIGN KEY (ME001) REFERENCES INVMB (MB001) ON DELETE CASCADE
);

-- INVML: stock by item, warehouse, location and lot (twenty '*' = no lot, ten '*' = no location).
CREATE TABLE INVML (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    ML001       VARCHAR(20) NOT NULL,       -- item (INVMB)
    ML002       VARCHAR(10) NOT NULL,       -- warehouse (CMSMC)
    ML003       VARCHAR(10) NOT NULL,       -- storage location
    ML004       VARCHAR(20) NOT NULL,       -- lot
    ML005       REAL DEFAULT 0,             -- quantity in the stock unit
    ML006       REAL DEFAULT 0,             -- packing quantity
    ML007       VARCHAR(8) DEFAULT '',      -- last movement date
    PRIMARY KEY (ML001, ML002, ML003, ML004),
    FOREIGN KEY (ML001) REFERENCES INVMB (MB001) ON DELETE CASCADE
);

-- BOMMI: engineering items (not yet in the item master).
CREATE TABLE BOMMI (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MI001       VARCHAR(20) NOT NULL,       -- engineering item
    MI002       VARCHAR(60) DEFAULT '',     -- name
    MI003       VARCHAR(60) DEFAULT '',     -- item spec (size, model)
    MI004       VARCHAR(4) DEFAULT '',      -- unit
    MI005       VARCHAR(10) DEFAULT '',     -- warehouse (CMSMC)
    PRIMARY KEY (MI001)
);


-- ==========================================================================
-- Purchase documents
-- ==========================================================================

-- PURTC: purchase orders.
CREATE TABLE PURTC (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TC001       VARCHAR(4) NOT NULL,        -- document type (CMSMQ)
    TC002       VARCHAR(11) NOT NULL,       -- document number
    TC003       VARCHAR(8) DEFAULT '',      -- order date
    TC004       VARCHAR(10) DEFAULT '',     -- supplier (PURMA)
    TC005       VARCHAR(4) DEFAULT '',      -- currency
    TC006       REAL DEFAULT 0,             -- exchange rate
    TC007       VARCHAR(6) DEFAULT '',      -- payment terms
    TC008       VARCHAR(1) DEFAULT '',      -- tax type
    TC009       REAL DEFAULT 0,             -- tax rate, a fraction
    TC010       VARCHAR(6) DEFAULT '',      -- factory
    TC011       VARCHAR(6) DEFAULT '',      -- department
    TC012       VARCHAR(20) DEFAULT '',     -- project
    TC013       VARCHAR(255) DEFAULT '',    -- remark
    TC014       VARCHAR(1) DEFAULT '',      -- confirm status: 'Y', 'N', 'V' void
    TC015       REAL DEFAULT 0,             -- quantity total
    TC016       REAL DEFAULT 0,             -- untaxed amount
    TC017       REAL DEFAULT 0,             -- tax
    TC018       VARCHAR(10) DEFAULT '',     -- buyer (user id)
    TC019       VARCHAR(2) DEFAULT '',      -- multi-party-trade flow
    PRIMARY KEY (TC001, TC002)
);

-- PURTD: purchase order lines.
CREATE TABLE PURTD (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TD001       VARCHAR(4) NOT NULL,        -- document type
    TD002       VARCHAR(11) NOT NULL,       -- document number
    TD003       VARCHAR(4) NOT NULL,        -- line number
    TD004       VARCHAR(20) DEFAULT '',     -- item
    TD005       VARCHAR(60) DEFAULT '',     -- item name
    TD006       VARCHAR(60) DEFAULT '',     -- item spec (size, model)
    TD007       VARCHAR(10) DEFAULT '',     -- warehouse
    TD008       REAL DEFAULT 0,             -- ordered quantity
    TD009       VARCHAR(4) DEFAULT '',      -- unit
    TD010       REAL DEFAULT 0,             -- unit price
    TD011       REAL DEFAULT 0,             -- amount
    TD012       VARCHAR(8) DEFAULT '',      -- delivery date
    TD013       VARCHAR(20) DEFAULT '',     -- project
    TD014       VARCHAR(255) DEFAULT '',    -- remark
    TD015       REAL DEFAULT 0,             -- received quantity
    TD016       VARCHAR(1) DEFAULT '',      -- closed 'Y'/'N'
    TD017       REAL DEFAULT 0,             -- returned quantity (confirmed returns)
    TD018       VARCHAR(1) DEFAULT '',      -- confirm status
    TD019       VARCHAR(1) DEFAULT '',      -- line type: '1' engineering item, '2' formal item
    TD020       VARCHAR(4) DEFAULT '',      -- pricing unit
    TD021       REAL DEFAULT 0,             -- pricing quantity
    TD022       VARCHAR(4) DEFAULT '',      -- small unit
    TD023       VARCHAR(4) DEFAULT '',      -- packing unit
    TD024       REAL DEFAULT 0,             -- packing quantity
    TD025       REAL DEFAULT 0,             -- received packing quantity
    TD026       REAL DEFAULT 0,             -- gift and spare quantity
    TD027       REAL DEFAULT 0,             -- tax rate, a fraction
    TD028       VARCHAR(4) DEFAULT '',      -- stock unit
    TD029       REAL DEFAULT 0,             -- units per piece
    TD030       REAL DEFAULT 0,             -- pieces
    PRIMARY KEY (TD001, TD002, TD003),
    FOREIGN KEY (TD001, TD002) REFERENCES PURTC (TC001, TC002) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED
);

-- PURTG: purchase receipts.
CREATE TABLE PURTG (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TG001       VARCHAR(4) NOT NULL,        -- document type (CMSMQ)
    TG002       VARCHAR(11) NOT NULL,       -- document number
    TG003       VARCHAR(8) DEFAULT '',      -- receipt date
    TG004       VARCHAR(6) DEFAULT '',      -- factory
    TG005       VARCHAR(10) DEFAULT '',     -- supplier (PURMA)
    TG006       VARCHAR(6) DEFAULT '',      -- department
    TG007       VARCHAR(4) DEFAULT '',      -- currency
    TG008       REAL DEFAULT 0,             -- exchange rate
    TG009       VARCHAR(1) DEFAULT '',      -- invoice kind
    TG010       VARCHAR(1) DEFAULT '',      -- tax type
    TG011       REAL DEFAULT 0,             -- tax rate, a fraction
    TG012       VARCHAR(6) DEFAULT '',      -- payment terms
    TG013       VARCHAR(1) DEFAULT '',      -- confirm status: 'Y', 'N', 'V' void
    TG014       VARCHAR(8) DEFAULT '',      -- document date
    TG015       VARCHAR(10) DEFAULT '',     -- invoice number
    TG016       VARCHAR(255) DEFAULT '',    -- remark
    TG017       REAL DEFAULT 0,             -- untaxed amount
    TG018       REAL DEFAULT 0,             -- tax
    TG019       REAL DEFAULT 0,             -- untaxed amount, local currency
    TG020       REAL DEFAULT 0,             -- tax, local currency
    TG021       REAL DEFAULT 0,             -- quantity total
    TG022       VARCHAR(20) DEFAULT '',     -- project
    TG023       VARCHAR(2) DEFAULT '',      -- multi-party-trade flow
    PRIMARY KEY (TG001, TG002)
);

-- PURTH: purchase receipt lines.
CREATE TABLE PURTH (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TH001       VARCHAR(4) NOT NULL,        -- document type
    TH002       VARCHAR(11) NOT NULL,       -- document number
    TH003       VARCHAR(4) NOT NULL,        -- line number
    TH004       VARCHAR(20) DEFAULT '',     -- item
    TH005       VARCHAR(60) DEFAULT '',     -- item name
    TH006       VARCHAR(60) DEFAULT '',     -- item spec (size, model)
    TH007       VARCHAR(10) DEFAULT '',     -- warehouse
    TH008       REAL DEFAULT 0,             -- accepted quantity
    TH009       VARCHAR(4) DEFAULT '',      -- unit
    TH010       VARCHAR(20) DEFAULT '',     -- lot
    TH011       VARCHAR(4) DEFAULT '',      -- order: document type
    TH012       VARCHAR(11) DEFAULT '',     -- order: document number
    TH013       VARCHAR(4) DEFAULT '',      -- order: line number
    TH014       VARCHAR(8) DEFAULT '',      -- acceptance date
    TH015       REAL DEFAULT 0,             -- delivered quantity
    TH016       REAL DEFAULT 0,             -- rejected quantity
    TH017       REAL DEFAULT 0,             -- returned quantity (confirmed returns)
    TH018       REAL DEFAULT 0,             -- unit price
    TH019       REAL DEFAULT 0,             -- amount
    TH020       VARCHAR(10) DEFAULT '',     -- storage location
    TH021       VARCHAR(4) DEFAULT '',      -- pricing unit
    TH022       REAL DEFAULT 0,             -- pricing quantity
    TH023       VARCHAR(4) DEFAULT '',      -- small unit
    TH024       REAL DEFAULT 0,             -- gift and spare quantity
    TH025       VARCHAR(4) DEFAULT '',      -- packing unit
    TH026       REAL DEFAULT 0,             -- packing quantity
    TH027       REAL DEFAULT 0,             -- returned packing quantity
    TH028       VARCHAR(4) DEFAULT '',      -- stock unit
    TH029       REAL DEFAULT 0,             -- quantity in the stock unit
    TH030       VARCHAR(1) DEFAULT '',      -- confirm status
    TH031       VARCHAR(1) DEFAULT '',      -- line type: '1' engineering item, '2' formal item
    TH032       VARCHAR(20) DEFAULT '',     -- project
    TH033       VARCHAR(8) DEFAULT '',      -- production date
    TH034       VARCHAR(8) DEFAULT '',      -- expiry date
    TH035       VARCHAR(8) DEFAULT '',      -- re-inspection date
    TH036       REAL DEFAULT 0,             -- tax rate, a fraction
    TH037       REAL DEFAULT 0,             -- untaxed amount, local currency
    TH038       REAL DEFAULT 0,             -- tax, local currency
    TH039       REAL DEFAULT 0,             -- untaxed amount
    TH040       REAL DEFAULT 0,             -- tax
    TH041       REAL DEFAULT 0,             -- units per piece
    TH042       REAL DEFAULT 0,             -- pieces
    TH043       VARCHAR(1) DEFAULT '',      -- closed 'Y'/'N'
    TH044       VARCHAR(255) DEFAULT '',    -- remark
    TH045       VARCHAR(80) DEFAULT '',     -- lot description
    PRIMARY KEY (TH001, TH002, TH003),
    FOREIGN KEY (TH001, TH002) REFERENCES PURTG (TG001, TG002) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED
);


-- ==========================================================================
-- Purchase returns
-- ==========================================================================

-- PURTI: purchase returns.
CREATE TABLE PURTI (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TI001       VARCHAR(4) NOT NULL,        -- document type (CMSMQ)
    TI002       VARCHAR(11) NOT NULL,       -- document number
    TI003       VARCHAR(8) DEFAULT '',      -- return date
    TI004       VARCHAR(20) DEFAULT '',     -- supplier (PURMA)
    TI005       VARCHAR(6) DEFAULT '',      -- factory (CMSMB)
    TI006       VARCHAR(4) DEFAULT '',      -- currency (CMSMF)
    TI007       REAL DEFAULT 0,             -- exchange rate
    TI008       VARCHAR(1) DEFAULT '',      -- invoice kind (CMSNJ)
    TI009       VARCHAR(1) DEFAULT '',      -- tax type (CMSNK)
    TI010       REAL DEFAULT 0,             -- print count
    TI011       REAL DEFAULT 0,             -- untaxed return amount
    TI012       VARCHAR(255) DEFAULT '',    -- remark
    TI013       VARCHAR(1) DEFAULT '',      -- confirm status: 'Y', 'N', 'U' failed, 'V' void
    TI014       VARCHAR(8) DEFAULT '',      -- document date
    TI015       REAL DEFAULT 0,             -- return tax
    TI016       VARCHAR(72) DEFAULT '',     -- supplier full name
    TI017       VARCHAR(20) DEFAULT '',     -- supplier tax id
    TI018       VARCHAR(10) DEFAULT '',     -- invoice number
    TI019       VARCHAR(1) DEFAULT '',      -- deduction class
    TI020       VARCHAR(1) DEFAULT '',      -- tobacco and alcohol mark 'Y'/'N'
    TI021       REAL DEFAULT 0,             -- piece count
    TI022       REAL DEFAULT 0,             -- quantity total
    TI023       VARCHAR(8) DEFAULT '',      -- invoice date
    TI024       VARCHAR(1) DEFAULT '',      -- journal generated 'Y'/'N'
    TI025       VARCHAR(6) DEFAULT '',      -- declaration year-month 'YYYYMM'
    TI026       VARCHAR(10) DEFAULT '',     -- confirmed by (user id)
    TI027       REAL DEFAULT 0,             -- tax rate, a fraction
    TI028       REAL DEFAULT 0,             -- untaxed return amount, local currency
    TI029       REAL DEFAULT 0,             -- return tax, local currency
    TI030       VARCHAR(6) DEFAULT '',      -- payment terms (CMSNA kind '1')
    TI031       REAL DEFAULT 0,             -- packing quantity total
    TI032       VARCHAR(1) DEFAULT '',      -- sign-off status
    TI033       VARCHAR(15) DEFAULT '',     -- customs handbook (CUSTA)
    TI034       REAL DEFAULT 0,             -- send count
    TI035       VARCHAR(2) DEFAULT '',      -- multi-party-trade flow (MTPMA)
    TI036       VARCHAR(1) DEFAULT '',      -- transfer status
    TI037       VARCHAR(4) DEFAULT '',      -- outsourced return: document type
    TI038       VARCHAR(8) DEFAULT '',      -- outsourced return: document number
    TI039       VARCHAR(6) DEFAULT '',      -- department (CMSME)
    TI040       VARCHAR(1) DEFAULT '',      -- remittance code: 'Y', 'M', 'N'
    TI046       VARCHAR(20) DEFAULT '',     -- project (CMSNO)
    UDF01       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF02       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF03       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF04       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF05       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF06       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF07       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF08       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF09       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF10       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF11       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF12       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF51       REAL DEFAULT 0,             -- user-defined number
    UDF52       REAL DEFAULT 0,             -- user-defined number
    UDF53       REAL DEFAULT 0,             -- user-defined number
    UDF54       REAL DEFAULT 0,             -- user-defined number
    UDF55       REAL DEFAULT 0,             -- user-defined number
    UDF56       REAL DEFAULT 0,             -- user-defined number
    UDF57       REAL DEFAULT 0,             -- user-defined number
    UDF58       REAL DEFAULT 0,             -- user-defined number
    UDF59       REAL DEFAULT 0,             -- user-defined number
    UDF60       REAL DEFAULT 0,             -- user-defined number
    UDF61       REAL DEFAULT 0,             -- user-defined number
    UDF62       REAL DEFAULT 0,             -- user-defined number
    PRIMARY KEY (TI001, TI002)
);

-- PURTJ: purchase return lines.
CREATE TABLE PURTJ (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TJ001       VARCHAR(4) NOT NULL,        -- document type
    TJ002       VARCHAR(11) NOT NULL,       -- document number
    TJ003       VARCHAR(4) NOT NULL,        -- line number
    TJ004       VARCHAR(20) DEFAULT '',     -- item (INVMB, or BOMMI for an engineering item)
    TJ005       VARCHAR(60) DEFAULT '',     -- item name
    TJ006       VARCHAR(60) DEFAULT '',     -- item spec (size, model)
    TJ007       VARCHAR(4) DEFAULT '',      -- unit
    TJ008       REAL DEFAULT 0,             -- unit price
    TJ009       REAL DEFAULT 0,             -- return quantity
    TJ010       REAL DEFAULT 0,             -- amount
    TJ011       VARCHAR(10) DEFAULT '',     -- return warehouse (CMSMC)
    TJ012       VARCHAR(20) DEFAULT '',     -- lot; twenty '*' = no lot
    TJ013       VARCHAR(4) DEFAULT '',      -- receipt: document type
    TJ014       VARCHAR(11) DEFAULT '',     -- receipt: document number
    TJ015       VARCHAR(4) DEFAULT '',      -- receipt: line number
    TJ016       VARCHAR(4) DEFAULT '',      -- order: document type
    TJ017       VARCHAR(11) DEFAULT '',     -- order: document number
    TJ018       VARCHAR(4) DEFAULT '',      -- order: line number
    TJ019       VARCHAR(255) DEFAULT '',    -- remark
    TJ020       VARCHAR(1) DEFAULT '',      -- confirm status of the line
    TJ021       VARCHAR(1) DEFAULT '',      -- invoiced 'Y'/'N'
    TJ022       REAL DEFAULT 0,             -- quantity in the stock unit
    TJ023       VARCHAR(4) DEFAULT '',      -- small unit
    TJ024       REAL DEFAULT 0,             -- packing quantity
    TJ025       VARCHAR(4) DEFAULT '',      -- payable voucher: document type
    TJ026       VARCHAR(11) DEFAULT '',     -- payable voucher: document number
    TJ027       VARCHAR(4) DEFAULT '',      -- payable voucher: line number
    TJ028       VARCHAR(1) DEFAULT '',      -- update code 'Y'/'N'
    TJ029       VARCHAR(20) DEFAULT '',     -- project
    TJ030       REAL DEFAULT 0,             -- untaxed amount
    TJ031       REAL DEFAULT 0,             -- tax
    TJ032       REAL DEFAULT 0,             -- untaxed amount, local currency
    TJ033       REAL DEFAULT 0,             -- tax, local currency
    TJ034       VARCHAR(4) DEFAULT '',      -- packing unit
    TJ035       VARCHAR(1) DEFAULT '',      -- return type: '1' goods, '2' price allowance
    TJ036       REAL DEFAULT 0,             -- quantity already invoiced
    TJ037       VARCHAR(20) DEFAULT '',     -- location text
    TJ038       VARCHAR(8) DEFAULT '',      -- production date
    TJ039       REAL DEFAULT 0,             -- units per piece
    TJ040       REAL DEFAULT 0,             -- pieces
    TJ041       REAL DEFAULT 0,             -- tax rate of the line, a fraction
    TJ042       VARCHAR(8) DEFAULT '',      -- expiry date
    TJ043       VARCHAR(8) DEFAULT '',      -- re-inspection date
    TJ044       VARCHAR(80) DEFAULT '',     -- lot description
    TJ045       VARCHAR(10) DEFAULT '',     -- first customer
    TJ046       VARCHAR(10) DEFAULT '',     -- storage location; ten '*' = none, ten '#' = locations off
    TJ047       VARCHAR(4) DEFAULT '',      -- pricing unit
    TJ048       REAL DEFAULT 0,             -- pricing quantity
    TJ049       VARCHAR(4) DEFAULT '',      -- stock unit
    TJ050       VARCHAR(1) DEFAULT '',      -- reserved flag
    TJ051       VARCHAR(8) DEFAULT '',      -- reserved date
    TJ052       VARCHAR(30) DEFAULT '',     -- reserved text
    TJ053       REAL DEFAULT 0,             -- reserved number
    TJ054       REAL DEFAULT 0,             -- reserved number
    TJ055       REAL DEFAULT 0,             -- reserved number
    TJ056       VARCHAR(1) DEFAULT '',      -- provisionally valued 'Y'/'N'
    TJC01       VARCHAR(1) DEFAULT '',      -- line type: '1' engineering item, '2' formal item
    TJC02       REAL DEFAULT 0,             -- gift and spare quantity
    UDF01       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF02       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF03       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF04       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF05       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF06       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF51       REAL DEFAULT 0,             -- user-defined number
    UDF52       REAL DEFAULT 0,             -- user-defined number
    UDF53       REAL DEFAULT 0,             -- user-defined number
    UDF54       REAL DEFAULT 0,             -- user-defined number
    UDF55       REAL DEFAULT 0,             -- user-defined number
    UDF56       REAL DEFAULT 0,             -- user-defined number
    PRIMARY KEY (TJ001, TJ002, TJ003),
    FOREIGN KEY (TJ001, TJ002) REFERENCES PURTI (TI001, TI002) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED
);


-- ==========================================================================
-- Outsourcing
-- ==========================================================================

-- MOCTC: outsourced material documents, as far as a purchase return looks at them.
CREATE TABLE MOCTC (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TC001       VARCHAR(4) NOT NULL,        -- document type
    TC002       VARCHAR(11) NOT NULL,       -- document number
    TC009       VARCHAR(1) DEFAULT '',      -- confirm status: 'Y', 'N', 'V' void
    TC018       VARCHAR(1) DEFAULT '',      -- source kind: '7' an outsourced return
    TC019       VARCHAR(4) DEFAULT '',      -- source: outsourced return type
    TC020       VARCHAR(11) DEFAULT '',     -- source: outsourced return number
    PRIMARY KEY (TC001, TC002)
);

-- MOCTK: lines of outsourced returns; a purchase return made from one marks them.
CREATE TABLE MOCTK (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TK001       VARCHAR(4) NOT NULL,        -- outsourced return type
    TK002       VARCHAR(11) NOT NULL,       -- outsourced return number
    TK003       VARCHAR(4) NOT NULL,        -- line number
    TK034       VARCHAR(1) DEFAULT '',      -- a purchase return was made from it 'Y'/'N'
    PRIMARY KEY (TK001, TK002, TK003)
);

-- ==========================================================================
-- Product serial numbers
-- ==========================================================================

-- BMSMA: user-defined serial segments (one row, MA001 = '1').
CREATE TABLE BMSMA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MA001       VARCHAR(1) NOT NULL,        -- always '1'
    MA029       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 0: '1' fixed text, '2' value query
    MA030       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 1: '1' fixed text, '2' value query
    MA031       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 2: '1' fixed text, '2' value query
    MA032       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 3: '1' fixed text, '2' value query
    MA033       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 4: '1' fixed text, '2' value query
    MA034       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 5: '1' fixed text, '2' value query
    MA035       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 6: '1' fixed text, '2' value query
    MA036       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 7: '1' fixed text, '2' value query
    MA037       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 8: '1' fixed text, '2' value query
    MA038       VARCHAR(1) DEFAULT '',      -- type of user-defined segment 9: '1' fixed text, '2' value query
    MA039       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 0
    MA040       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 1
    MA041       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 2
    MA042       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 3
    MA043       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 4
    MA044       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 5
    MA045       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 6
    MA046       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 7
    MA047       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 8
    MA048       VARCHAR(20) DEFAULT '',     -- name of user-defined segment 9
    PRIMARY KEY (MA001)
);

-- BMSMB: serial-number encoding rules.
CREATE TABLE BMSMB (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MB001       VARCHAR(10) NOT NULL,       -- rule
    MB002       VARCHAR(30) DEFAULT '',     -- name
    MB003       VARCHAR(255) DEFAULT '',    -- description
    MB004       VARCHAR(1) DEFAULT '',      -- segments joined with the separator 'Y'/'N'
    MB005       VARCHAR(4) DEFAULT '',      -- separator
    MB006       VARCHAR(1) DEFAULT '',      -- rule in use 'Y'/'N'
    MB007       VARCHAR(20) DEFAULT '',     -- kind of segment 1: '0' unused, '1' item, '2' lot, '3' date, '4' customer, '5' supplier, '6' running number, '7' quantity, '8'..'17' user-defined
    MB008       VARCHAR(20) DEFAULT '',     -- kind of segment 2
    MB009       VARCHAR(20) DEFAULT '',     -- kind of segment 3
    MB010       VARCHAR(20) DEFAULT '',     -- kind of segment 4
    MB011       VARCHAR(20) DEFAULT '',     -- kind of segment 5
    MB012       VARCHAR(20) DEFAULT '',     -- kind of segment 6
    MB013       VARCHAR(20) DEFAULT '',     -- kind of segment 7
    MB014       VARCHAR(20) DEFAULT '',     -- kind of segment 8
    MB015       VARCHAR(20) DEFAULT '',     -- kind of segment 9
    MB016       VARCHAR(20) DEFAULT '',     -- kind of segment 10
    MB017       VARCHAR(255) DEFAULT '',    -- parameter of segment 1: date form, running-number length, fixed text or value query
    MB018       VARCHAR(255) DEFAULT '',    -- parameter of segment 2
    MB019       VARCHAR(255) DEFAULT '',    -- parameter of segment 3
    MB020       VARCHAR(255) DEFAULT '',    -- parameter of segment 4
    MB021       VARCHAR(255) DEFAULT '',    -- parameter of segment 5
    MB022       VARCHAR(255) DEFAULT '',    -- parameter of segment 6
    MB023       VARCHAR(255) DEFAULT '',    -- parameter of segment 7
    MB024       VARCHAR(255) DEFAULT '',    -- parameter of segment 8
    MB025       VARCHAR(255) DEFAULT '',    -- parameter of segment 9
    MB026       VARCHAR(255) DEFAULT '',    -- parameter of segment 10
    MB027       VARCHAR(1) DEFAULT '',      -- cut segment 1 'Y'/'N'
    MB028       VARCHAR(1) DEFAULT '',      -- cut segment 2 'Y'/'N'
    MB029       VARCHAR(1) DEFAULT '',      -- cut segment 3 'Y'/'N'
    MB030       VARCHAR(1) DEFAULT '',      -- cut segment 4 'Y'/'N'
    MB031       VARCHAR(1) DEFAULT '',      -- cut segment 5 'Y'/'N'
    MB032       VARCHAR(1) DEFAULT '',      -- cut segment 6 'Y'/'N'
    MB033       VARCHAR(1) DEFAULT '',      -- cut segment 7 'Y'/'N'
    MB034       VARCHAR(1) DEFAULT '',      -- cut segment 8 'Y'/'N'
    MB035       VARCHAR(1) DEFAULT '',      -- cut segment 9 'Y'/'N'
    MB036       VARCHAR(1) DEFAULT '',      -- cut segment 10 'Y'/'N'
    MB037       VARCHAR(1) DEFAULT '',      -- cut mode of segment 1: '1' first L, '2' last L, '3' from L to the end position
    MB038       VARCHAR(1) DEFAULT '',      -- cut mode of segment 2
    MB039       VARCHAR(1) DEFAULT '',      -- cut mode of segment 3
    MB040       VARCHAR(1) DEFAULT '',      -- cut mode of segment 4
    MB041       VARCHAR(1) DEFAULT '',      -- cut mode of segment 5
    MB042       VARCHAR(1) DEFAULT '',      -- cut mode of segment 6
    MB043       VARCHAR(1) DEFAULT '',      -- cut mode of segment 7
    MB044       VARCHAR(1) DEFAULT '',      -- cut mode of segment 8
    MB045       VARCHAR(1) DEFAULT '',      -- cut mode of segment 9
    MB046       VARCHAR(1) DEFAULT '',      -- cut mode of segment 10
    MB047       INTEGER DEFAULT 0,          -- length L of segment 1 (year digits of a date, cut length, cut start)
    MB048       INTEGER DEFAULT 0,          -- length L of segment 2
    MB049       INTEGER DEFAULT 0,          -- length L of segment 3
    MB050       INTEGER DEFAULT 0,          -- length L of segment 4
    MB051       INTEGER DEFAULT 0,          -- length L of segment 5
    MB052       INTEGER DEFAULT 0,          -- length L of segment 6
    MB053       INTEGER DEFAULT 0,          -- length L of segment 7
    MB054       INTEGER DEFAULT 0,          -- length L of segment 8
    MB055       INTEGER DEFAULT 0,          -- length L of segment 9
    MB056       INTEGER DEFAULT 0,          -- length L of segment 10
    MB057       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 1
    MB058       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 2
    MB059       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 3
    MB060       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 4
    MB061       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 5
    MB062       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 6
    MB063       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 7
    MB064       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 8
    MB065       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 9
    MB066       INTEGER DEFAULT 0,          -- end position of cut mode '3', segment 10
    MB067       VARCHAR(4) DEFAULT '',      -- fill text of the cut modes
    MB068       VARCHAR(255) DEFAULT '',    -- remark
    PRIMARY KEY (MB001)
);

-- PSMMA: product serial numbers and where they are.
CREATE TABLE PSMMA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MA001       VARCHAR(255) NOT NULL,      -- serial number
    MA002       VARCHAR(20) DEFAULT '',     -- item (INVMB)
    MA003       VARCHAR(20) DEFAULT '',     -- lot
    MA004       VARCHAR(10) DEFAULT '',     -- warehouse
    MA005       VARCHAR(10) DEFAULT '',     -- storage location
    MA006       VARCHAR(1) DEFAULT '',      -- status: '1' in stock, '2' issued, '3' returned to the supplier
    MA007       VARCHAR(10) DEFAULT '',     -- supplier
    MA008       VARCHAR(10) DEFAULT '',     -- customer
    MA009       VARCHAR(4) DEFAULT '',      -- last document: type
    MA010       VARCHAR(11) DEFAULT '',     -- last document: number
    MA011       VARCHAR(4) DEFAULT '',      -- last document: line
    MA012       VARCHAR(8) DEFAULT '',      -- last movement date
    MA013       VARCHAR(8) DEFAULT '',      -- production date
    PRIMARY KEY (MA001)
);

-- PSMMB: serial numbers on document lines (the level below the lines).
CREATE TABLE PSMMB (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    MB001       VARCHAR(4) NOT NULL,        -- document type
    MB002       VARCHAR(15) NOT NULL,       -- document number
    MB003       VARCHAR(4) NOT NULL,        -- line number
    MB004       VARCHAR(255) NOT NULL,      -- serial number
    MB005       VARCHAR(1) DEFAULT '',      -- transaction kind: 'A' purchase receipt, 'B' purchase return
    MB006       VARCHAR(1) DEFAULT '',      -- mark: 'A' added on the document
    CHECKED     VARCHAR(1) DEFAULT '',      -- selection mark of the entry form 'Y'/'N'
    UDF01       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF02       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF03       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF04       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF05       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF06       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF07       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF08       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF09       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF10       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF11       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF12       VARCHAR(255) DEFAULT '',    -- user-defined text
    UDF51       REAL DEFAULT 0,             -- user-defined number
    UDF52       REAL DEFAULT 0,             -- user-defined number
    UDF53       REAL DEFAULT 0,             -- user-defined number
    UDF54       REAL DEFAULT 0,             -- user-defined number
    UDF55       REAL DEFAULT 0,             -- user-defined number
    UDF56       REAL DEFAULT 0,             -- user-defined number
    UDF57       REAL DEFAULT 0,             -- user-defined number
    UDF58       REAL DEFAULT 0,             -- user-defined number
    UDF59       REAL DEFAULT 0,             -- user-defined number
    UDF60       REAL DEFAULT 0,             -- user-defined number
    UDF61       REAL DEFAULT 0,             -- user-defined number
    UDF62       REAL DEFAULT 0,             -- user-defined number
    PRIMARY KEY (MB001, MB002, MB003, MB004)
);

-- PSMTA: history of serial-number movements.
CREATE TABLE PSMTA (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TA001       VARCHAR(255) NOT NULL,      -- serial number
    TA002       INTEGER NOT NULL,           -- sequence of the movement
    TA003       VARCHAR(1) DEFAULT '',      -- transaction kind: 'A' purchase receipt, 'B' purchase return
    TA004       VARCHAR(1) DEFAULT '',      -- direction: 'R' into stock, 'I' out of stock
    TA005       VARCHAR(20) DEFAULT '',     -- item
    TA006       VARCHAR(4) DEFAULT '',      -- document type
    TA007       VARCHAR(11) DEFAULT '',     -- document number
    TA008       VARCHAR(4) DEFAULT '',      -- line number
    TA009       VARCHAR(8) DEFAULT '',      -- date
    TA010       VARCHAR(10) DEFAULT '',     -- warehouse
    TA011       VARCHAR(10) DEFAULT '',     -- storage location
    PRIMARY KEY (TA001, TA002)
);


-- KRVTL: the transaction manager's journal, one row per call of DoIt2 (done or refused).
CREATE TABLE KRVTL (
    COMPANY     VARCHAR(10) DEFAULT '',     -- audit fields and row version
    CREATOR     VARCHAR(10) DEFAULT '',
    USR_GROUP   VARCHAR(10) DEFAULT '',
    CREATE_DATE VARCHAR(17) DEFAULT '',
    MODIFIER    VARCHAR(10) DEFAULT '',
    MODI_DATE   VARCHAR(17) DEFAULT '',
    FLAG        INTEGER NOT NULL DEFAULT 1,
    TL001       INTEGER NOT NULL,           -- running number of the call
    TL002       VARCHAR(10) DEFAULT '',     -- program id
    TL003       VARCHAR(4) DEFAULT '',      -- action: 'DO', 'UNDO'
    TL004       VARCHAR(60) DEFAULT '',     -- document keys joined by '-'
    TL005       VARCHAR(10) DEFAULT '',     -- user id
    TL006       VARCHAR(8) DEFAULT '',      -- confirm date 'YYYYMMDD'
    TL007       VARCHAR(1) DEFAULT '',      -- done 'Y'/'N'
    TL008       INTEGER DEFAULT 0,          -- error code, 0 when done
    TL009       VARCHAR(255) DEFAULT '',    -- the reason of a refusal
    PRIMARY KEY (TL001)
);


PRAGMA user_version = 4;
