-- The application server's record of applied updates. A client sends every
-- ApplyUpdates with an id; the server records the answer under that id in the
-- transaction of the apply, so a client that lost the answer and sends the same
-- changes with the same id again gets the recorded answer and nothing is
-- applied twice. Created with the schema, and on a database made before it; a
-- table made before AP006 gets the two columns added (Database::
-- AddMissingAppliedTables; its records count as made then). Records
-- are dropped after the server's retry window.
CREATE TABLE IF NOT EXISTS KRVAP (
    AP001       VARCHAR(64) NOT NULL,       -- apply id (the client's)
    AP002       VARCHAR(60) NOT NULL,       -- provider name
    AP003       VARCHAR(10) NOT NULL,       -- user who applied (KRVMA)
    AP004       INTEGER NOT NULL,           -- error count of the answer
    AP005       BLOB NOT NULL,              -- the answer: the error packet in its byte form,
                                            -- its rows without the delta's field descriptions;
                                            -- "C" + the kept columns + ":" before it when the
                                            -- rows keep only the columns they use
    AP006       INTEGER NOT NULL DEFAULT 0, -- when recorded (seconds since 1970, the server's)
    AP007       VARCHAR(20) NOT NULL DEFAULT '', -- the number a new document got
    PRIMARY KEY (AP001)
);
