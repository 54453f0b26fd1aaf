-- no-transaction
-- Rebuilds concours without limite_tables. Foreign keys stay off while the table is
-- dropped, or its cascades would empty the tables that reference it.
PRAGMA foreign_keys = OFF;

ALTER TABLE concours RENAME TO concours_old;

CREATE TABLE concours (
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
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT INTO concours (id, nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie,
                      points_par_tour, total_points_table, mode_participation, mode_tirage,
                      inscriptions_bloquees, reglement, created_at, updated_at)
SELECT id, nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie,
       points_par_tour, total_points_table, mode_participation, mode_tirage,
       inscriptions_bloquees, reglement, created_at, updated_at
FROM concours_old;

DROP TABLE concours_old;

PRAGMA foreign_keys = ON;
