-- The application server's record of applied updates. A client sends every
-- ApplyUpdates with an id; the server records the answer under that id in the
-- transaction of the apply, so a client that lost the answer and sends the same
-- changes with the same id again gets the recorded answer and nothing is
-- applied twice. Created with the schema, and on a database made before it.
CREATE TABLE IF NOT EXISTS KRVAP (
    AP001       VARCHAR(64) NOT NULL,       -- apply id (the client's)
    AP002       VARCHAR(60) NOT NULL,       -- provider name
    AP003       VARCHAR(10) NOT NULL,       -- user who applied (KRVMA)
    AP004       INTEGER NOT NULL,           -- error count of the answer
    AP005       BLOB NOT NULL,              -- the answer: the error packet in its byte form
    PRIMARY KEY (AP001)
);
