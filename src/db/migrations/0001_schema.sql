-- Tables and indexes of the application, created where missing.
CREATE TABLE IF NOT EXISTS concours (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nom TEXT NOT NULL,
    lieu TEXT,
    date TEXT NOT NULL,
    nb_parties INTEGER NOT NULL,
    min_points_equipe INTEGER NOT NULL,
    donnes_par_partie INTEGER NOT NULL,
    points_par_tour INTEGER NOT NULL,
    total_points_table INTEGER NOT NULL,
    mode_participation TEXT NOT NULL,
    mode_tirage TEXT NOT NULL,
    inscriptions_bloquees INTEGER DEFAULT 0,
    reglement TEXT,
    limite_tables INTEGER,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS participants (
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

CREATE TABLE IF NOT EXISTS parties (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    concours_id INTEGER NOT NULL,
    numero INTEGER NOT NULL,
    etat TEXT NOT NULL DEFAULT 'pending',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (concours_id) REFERENCES concours(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_parties_concours_id ON parties(concours_id);

CREATE TABLE IF NOT EXISTS tables (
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

CREATE INDEX IF NOT EXISTS idx_tables_partie_id ON tables(partie_id);

CREATE TABLE IF NOT EXISTS settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT NOT NULL UNIQUE,
    value TEXT NOT NULL,
    type TEXT,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);
