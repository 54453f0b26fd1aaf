-- no-transaction
-- The rename of concours made the foreign keys of participants, parties and tables name
-- concours_old; rebuilding the three tables points them at concours and parties again.
PRAGMA foreign_keys = OFF;

CREATE TABLE IF NOT EXISTS concours_old (id INTEGER PRIMARY KEY);

ALTER TABLE participants RENAME TO participants_old;

CREATE TABLE participants (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    numero INTEGER NOT NULL,
    nom TEXT,
    joueur1 TEXT,
    joueur2 TEXT,
    lot TEXT,
    concours_id INTEGER NOT NULL,
    FOREIGN KEY (concours_id) REFERENCES concours(id) ON DELETE CASCADE,
    UNIQUE (concours_id, numero)
);

INSERT INTO participants SELECT * FROM participants_old;

DROP TABLE participants_old;

ALTER TABLE parties RENAME TO parties_old;

CREATE TABLE parties (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    concours_id INTEGER NOT NULL,
    numero INTEGER NOT NULL,
    etat TEXT NOT NULL DEFAULT 'pending',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (concours_id) REFERENCES concours(id) ON DELETE CASCADE
);

INSERT INTO parties SELECT * FROM parties_old;

DROP TABLE parties_old;

CREATE INDEX IF NOT EXISTS idx_parties_concours_id ON parties(concours_id);

ALTER TABLE tables RENAME TO tables_old;

CREATE TABLE tables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    concours_id INTEGER NOT NULL,
    partie_id INTEGER NOT NULL,
    numero INTEGER NOT NULL,
    equipe_a TEXT NOT NULL,
    equipe_b TEXT NOT NULL,
    score_a INTEGER,
    score_b INTEGER,
    etat TEXT NOT NULL DEFAULT 'pending',
    FOREIGN KEY (concours_id) REFERENCES concours(id) ON DELETE CASCADE,
    FOREIGN KEY (partie_id) REFERENCES parties(id) ON DELETE CASCADE
);

INSERT INTO tables SELECT * FROM tables_old;

DROP TABLE tables_old;

CREATE INDEX IF NOT EXISTS idx_tables_partie_id ON tables(partie_id);

DROP TABLE IF EXISTS concours_old;

PRAGMA foreign_keys = ON;
