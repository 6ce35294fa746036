/*
 * Keeps the schema as a list of SQL scripts and moves a database up to a wanted version by running
 * the scripts it has not had yet. The version is the number of scripts applied, kept in SQLite's
 * user_version, so a script's index in the list is the version it starts from. For each step,
 * migrate runs the script, checks the references of the whole database, stores the new number and
 * commits, all in one transaction, with foreign key enforcement off meanwhile. A failing step is
 * undone alone, and the steps committed before it stay. The call must come outside any
 * transaction.
 */
#include "store/sqlite/schema.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace tallyhold::sqlite {

namespace {

// Each entry moves the schema one version up; never edit a released entry.
constexpr std::array kMigrations = {
    R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);

CREATE TABLE orgs (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL,
  join_code TEXT NOT NULL UNIQUE,
  owner_user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);

CREATE TABLE memberships (
  id INTEGER PRIMARY KEY,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('pending', 'active', 'removed')),
  management_level TEXT NOT NULL,
  is_owner INTEGER NOT NULL DEFAULT 0,
  roles TEXT NOT NULL DEFAULT '',
  UNIQUE (org_id, user_id)
);

CREATE TABLE catalog_items (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  category TEXT NOT NULL,
  subcategory TEXT,
  material_type TEXT,
  uses_cscu INTEGER
);

CREATE TABLE locations (
  id INTEGER PRIMARY KEY,
  org_id INTEGER REFERENCES orgs(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  context TEXT,
  custom INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX game_locations_by_name ON locations(name) WHERE org_id IS NULL;
CREATE UNIQUE INDEX clan_locations_by_name ON locations(org_id, name) WHERE org_id IS NOT NULL;

CREATE TABLE stock (
  id INTEGER PRIMARY KEY,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  catalog_item_id INTEGER NOT NULL REFERENCES catalog_items(id),
  owner_type TEXT NOT NULL CHECK (owner_type IN ('org', 'user')),
  owner_membership_id INTEGER REFERENCES memberships(id),
  quality INTEGER NOT NULL,
  quantity REAL,
  scu REAL,
  cscu REAL,
  location_name TEXT,
  location_key TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
);
CREATE INDEX stock_by_org ON stock(org_id);
CREATE INDEX stock_by_key
  ON stock(org_id, catalog_item_id, owner_type, owner_membership_id, quality, location_key);

CREATE TABLE blueprints (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  type TEXT,
  size INTEGER,
  grade TEXT,
  craft_time_seconds INTEGER
);

CREATE TABLE blueprint_materials (
  blueprint_id INTEGER NOT NULL REFERENCES blueprints(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  part TEXT,
  resource TEXT NOT NULL,
  quantity REAL NOT NULL,
  kind TEXT NOT NULL,
  min_quality INTEGER,
  PRIMARY KEY (blueprint_id, position)
);

CREATE TABLE blueprint_owners (
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  blueprint_id INTEGER NOT NULL REFERENCES blueprints(id) ON DELETE CASCADE,
  membership_id INTEGER NOT NULL REFERENCES memberships(id) ON DELETE CASCADE,
  PRIMARY KEY (org_id, blueprint_id, membership_id)
);

CREATE TABLE recipes (
  id INTEGER PRIMARY KEY,
  output_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  craft_time_seconds INTEGER
);

CREATE TABLE recipe_inputs (
  recipe_id INTEGER NOT NULL REFERENCES recipes(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  catalog_item_id INTEGER NOT NULL REFERENCES catalog_items(id),
  quantity REAL NOT NULL,
  PRIMARY KEY (recipe_id, position)
);

CREATE TABLE craft_jobs (
  id INTEGER PRIMARY KEY,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  recipe_id INTEGER NOT NULL REFERENCES recipes(id),
  output_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  output_owner_type TEXT NOT NULL CHECK (output_owner_type IN ('org', 'user')),
  output_membership_id INTEGER REFERENCES memberships(id),
  location_name TEXT,
  craft_time_seconds INTEGER,
  status TEXT NOT NULL,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE INDEX craft_jobs_by_org ON craft_jobs(org_id);

CREATE TABLE transfers (
  id INTEGER PRIMARY KEY,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  catalog_item_id INTEGER NOT NULL REFERENCES catalog_items(id),
  from_owner_type TEXT NOT NULL CHECK (from_owner_type IN ('org', 'user')),
  from_membership_id INTEGER REFERENCES memberships(id),
  to_owner_type TEXT NOT NULL CHECK (to_owner_type IN ('org', 'user')),
  to_membership_id INTEGER REFERENCES memberships(id),
  to_location TEXT,
  quantity REAL,
  scu REAL,
  quality INTEGER,
  status TEXT NOT NULL,
  proposed_by INTEGER,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE INDEX transfers_by_org ON transfers(org_id);
)sql",

    // Ids are never used twice: every table with an id gets AUTOINCREMENT, so
    // a stale edit or delete of a removed row can never reach a newer one.
    // SQLite cannot add it in place; each table is rebuilt with all its rows.
    R"sql(
CREATE TABLE new_users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
INSERT INTO new_users SELECT * FROM users;
DROP TABLE users;
ALTER TABLE new_users RENAME TO users;

CREATE TABLE new_orgs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  slug TEXT NOT NULL,
  join_code TEXT NOT NULL UNIQUE,
  owner_user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
INSERT INTO new_orgs SELECT * FROM orgs;
DROP TABLE orgs;
ALTER TABLE new_orgs RENAME TO orgs;

CREATE TABLE new_memberships (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('pending', 'active', 'removed')),
  management_level TEXT NOT NULL,
  is_owner INTEGER NOT NULL DEFAULT 0,
  roles TEXT NOT NULL DEFAULT '',
  UNIQUE (org_id, user_id)
);
INSERT INTO new_memberships SELECT * FROM memberships;
DROP TABLE memberships;
ALTER TABLE new_memberships RENAME TO memberships;

CREATE TABLE new_catalog_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  category TEXT NOT NULL,
  subcategory TEXT,
  material_type TEXT,
  uses_cscu INTEGER
);
INSERT INTO new_catalog_items SELECT * FROM catalog_items;
DROP TABLE catalog_items;
ALTER TABLE new_catalog_items RENAME TO catalog_items;

CREATE TABLE new_locations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  org_id INTEGER REFERENCES orgs(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  context TEXT,
  custom INTEGER NOT NULL DEFAULT 0
);
INSERT INTO new_locations SELECT * FROM locations;
DROP TABLE locations;
ALTER TABLE new_locations RENAME TO locations;
CREATE UNIQUE INDEX game_locations_by_name ON locations(name) WHERE org_id IS NULL;
CREATE UNIQUE INDEX clan_locations_by_name ON locations(org_id, name) WHERE org_id IS NOT NULL;

CREATE TABLE new_stock (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  catalog_item_id INTEGER NOT NULL REFERENCES catalog_items(id),
  owner_type TEXT NOT NULL CHECK (owner_type IN ('org', 'user')),
  owner_membership_id INTEGER REFERENCES memberships(id),
  quality INTEGER NOT NULL,
  quantity REAL,
  scu REAL,
  cscu REAL,
  location_name TEXT,
  location_key TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
);
INSERT INTO new_stock SELECT * FROM stock;
DROP TABLE stock;
ALTER TABLE new_stock RENAME TO stock;
CREATE INDEX stock_by_org ON stock(org_id);
CREATE INDEX stock_by_key
  ON stock(org_id, catalog_item_id, owner_type, owner_membership_id, quality, location_key);

CREATE TABLE new_blueprints (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  type TEXT,
  size INTEGER,
  grade TEXT,
  craft_time_seconds INTEGER
);
INSERT INTO new_blueprints SELECT * FROM blueprints;
DROP TABLE blueprints;
ALTER TABLE new_blueprints RENAME TO blueprints;

CREATE TABLE new_recipes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  output_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  craft_time_seconds INTEGER
);
INSERT INTO new_recipes SELECT * FROM recipes;
DROP TABLE recipes;
ALTER TABLE new_recipes RENAME TO recipes;

CREATE TABLE new_craft_jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  recipe_id INTEGER NOT NULL REFERENCES recipes(id),
  output_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  output_owner_type TEXT NOT NULL CHECK (output_owner_type IN ('org', 'user')),
  output_membership_id INTEGER REFERENCES memberships(id),
  location_name TEXT,
  craft_time_seconds INTEGER,
  status TEXT NOT NULL,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
INSERT INTO new_craft_jobs SELECT * FROM craft_jobs;
DROP TABLE craft_jobs;
ALTER TABLE new_craft_jobs RENAME TO craft_jobs;
CREATE INDEX craft_jobs_by_org ON craft_jobs(org_id);

CREATE TABLE new_transfers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  catalog_item_id INTEGER NOT NULL REFERENCES catalog_items(id),
  from_owner_type TEXT NOT NULL CHECK (from_owner_type IN ('org', 'user')),
  from_membership_id INTEGER REFERENCES memberships(id),
  to_owner_type TEXT NOT NULL CHECK (to_owner_type IN ('org', 'user')),
  to_membership_id INTEGER REFERENCES memberships(id),
  to_location TEXT,
  quantity REAL,
  scu REAL,
  quality INTEGER,
  status TEXT NOT NULL,
  proposed_by INTEGER,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
INSERT INTO new_transfers SELECT * FROM transfers;
DROP TABLE transfers;
ALTER TABLE new_transfers RENAME TO transfers;
CREATE INDEX transfers_by_org ON transfers(org_id);
)sql",
    // Open proposals of memberships that ended before ending one cancelled them.
    R"sql(
UPDATE transfers SET status = 'cancelled'
WHERE status = 'proposed' AND (
  from_membership_id IN (SELECT id FROM memberships WHERE status = 'removed')
  OR to_membership_id IN (SELECT id FROM memberships WHERE status = 'removed')
  OR proposed_by IN (SELECT id FROM memberships WHERE status = 'removed'));
)sql",
    // Sign-ins under way, kept where every service process sees them.
    R"sql(
CREATE TABLE sign_ins (
  state_hash TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  nonce_hash TEXT NOT NULL,
  browser_key_hash TEXT NOT NULL,
  code_verifier TEXT NOT NULL,
  redirect TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sign_ins_by_expiry ON sign_ins(expires_at);
)sql",
    // The stock history: one record per change of a stock row, never changed.
    // It keeps the row's item, owner and place itself, since the row may go.
    R"sql(
CREATE TABLE stock_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  org_id INTEGER NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  changed_at TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('added', 'merged', 'edited', 'deleted', 'transfer_out',
                                     'transfer_in')),
  source TEXT NOT NULL CHECK (source IN ('api', 'import')),
  actor_membership_id INTEGER,
  actor_user_id INTEGER,
  stock_id INTEGER NOT NULL,
  catalog_item_id INTEGER NOT NULL REFERENCES catalog_items(id),
  owner_type TEXT NOT NULL CHECK (owner_type IN ('org', 'user')),
  owner_membership_id INTEGER,
  quality INTEGER NOT NULL,
  location_name TEXT,
  location_key TEXT NOT NULL DEFAULT '',
  had_before INTEGER NOT NULL,
  before_quantity REAL,
  before_scu REAL,
  before_cscu REAL,
  has_after INTEGER NOT NULL,
  after_quantity REAL,
  after_scu REAL,
  after_cscu REAL,
  changes TEXT NOT NULL DEFAULT '[]',
  transfer_id INTEGER,
  counterpart_owner_type TEXT,
  counterpart_membership_id INTEGER
);
CREATE INDEX stock_history_by_time ON stock_history(org_id, changed_at, id);
)sql",
    // Each clan's revision, raised in the transaction of every write to its
    // data (and of a change to a member's name), so that a read can tell
    // from one number whether its list changed. A later step that rebuilds
    // one of these tables must create its triggers again.
    R"sql(
ALTER TABLE orgs ADD COLUMN revision INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER memberships_insert_raises_revision AFTER INSERT ON memberships
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER memberships_update_raises_revision AFTER UPDATE ON memberships
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER memberships_delete_raises_revision AFTER DELETE ON memberships
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = OLD.org_id; END;
CREATE TRIGGER stock_insert_raises_revision AFTER INSERT ON stock
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER stock_update_raises_revision AFTER UPDATE ON stock
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER stock_delete_raises_revision AFTER DELETE ON stock
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = OLD.org_id; END;
CREATE TRIGGER blueprint_owners_insert_raises_revision AFTER INSERT ON blueprint_owners
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER blueprint_owners_update_raises_revision AFTER UPDATE ON blueprint_owners
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER blueprint_owners_delete_raises_revision AFTER DELETE ON blueprint_owners
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = OLD.org_id; END;
CREATE TRIGGER craft_jobs_insert_raises_revision AFTER INSERT ON craft_jobs
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER craft_jobs_update_raises_revision AFTER UPDATE ON craft_jobs
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER craft_jobs_delete_raises_revision AFTER DELETE ON craft_jobs
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = OLD.org_id; END;
CREATE TRIGGER transfers_insert_raises_revision AFTER INSERT ON transfers
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER transfers_update_raises_revision AFTER UPDATE ON transfers
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER transfers_delete_raises_revision AFTER DELETE ON transfers
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = OLD.org_id; END;
CREATE TRIGGER locations_insert_raises_revision AFTER INSERT ON locations
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER locations_update_raises_revision AFTER UPDATE ON locations
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER locations_delete_raises_revision AFTER DELETE ON locations
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = OLD.org_id; END;
CREATE TRIGGER stock_history_insert_raises_revision AFTER INSERT ON stock_history
BEGIN UPDATE orgs SET revision = revision + 1 WHERE id = NEW.org_id; END;
CREATE TRIGGER users_update_raises_revision AFTER UPDATE OF email, display_name ON users
WHEN OLD.email IS NOT NEW.email OR OLD.display_name IS NOT NEW.display_name
BEGIN
  UPDATE orgs SET revision = revision + 1
  WHERE id IN (SELECT org_id FROM memberships WHERE user_id = NEW.id);
END;
)sql",
};

// The table of the first row whose reference points nowhere, if any.
std::optional<std::string> first_broken_reference(Database& db) {
  auto check = db.prepare("PRAGMA foreign_key_check");
  // No row means that every reference finds its parent row. A reference that is NULL, such as the
  // org_id of a game location, does not count as broken.
  if (!check.step()) return std::nullopt;
  // Column 0 names the table that holds the reference, not the one it points to: a stock row with
  // an unknown catalog_item_id gives "stock". Further rows are not read, since one is enough to
  // stop the step.
  return check.text(0);
}

// Lets migrate put the setting back as it found it, rather than turn enforcement on for a caller
// that had it off.
bool foreign_keys_enforced(Database& db) {
  // SQLite keeps this setting per connection and not in the file, so it has to be asked of the
  // connection that will run the steps.
  auto query = db.prepare("PRAGMA foreign_keys");
  // A SQLite built without foreign key support gives no row at all, which counts as not enforced.
  return query.step() && query.integer(0) != 0;
}

}  // namespace

// Each script raises the version by exactly one, so the length of the list is the newest version,
// and appending a script is all it takes to raise it. With six scripts this is 6. It is also the
// default target of migrate. Removing or reordering scripts would change which version each one
// starts from, and databases already in use would then skip a script or run one twice.
std::size_t schema_version() { return kMigrations.size(); }

// Runs the scripts from the stored version up to the target. A target at or below the stored
// version runs none, since there is no way down, and a target above the newest version is cut to
// the newest. Stopping at an older version gives a database as it stood then, to which a later
// call applies the rest. The connection must have no transaction open: each step begins its own,
// and the foreign key setting could not be switched.
void migrate(Database& db, std::size_t target) {
  const auto version = [&db] {
    // SQLite keeps this number in the database file's header and leaves its meaning to the
    // application. It is 0 in a new file, so a new database runs every script from the first and
    // needs no separate way to be created.
    auto query = db.prepare("PRAGMA user_version");
    query.step();
    // The stored number is a signed 32-bit integer. A negative one, which no step here writes,
    // becomes a huge value in this cast and is refused just below.
    return static_cast<std::size_t>(query.integer(0));
  }();  // finished before any step: a table cannot be dropped under a running statement
  // Compared with the length of the list and not with the target: a database at version 6 passes
  // with a target of 3, and then simply has no step to run. An equal version passes too. The check
  // stands before any setting is touched, so a refusal leaves both the connection and the file as
  // they were.
  if (version > kMigrations.size()) {
    // Going on would let this build read and write tables whose layout it does not know.
    throw Error("the database was written by a newer version of the service");
  }
  // Rebuilding a table drops it, which must not cascade; foreign keys are
  // checked as a whole before each step commits instead. The setting cannot
  // change inside a transaction.
  const bool enforced = foreign_keys_enforced(db);
  // With enforcement on, DROP TABLE first deletes the table's rows, and those deletes follow ON
  // DELETE CASCADE. Dropping users in the second script would then empty sessions and memberships,
  // although the same users had just been copied to new_users.
  db.execute("PRAGMA foreign_keys = OFF");
  // The step is an index, one below the version it leads to. From version 2 with a target of 6,
  // the steps are 2, 3, 4 and 5, which leave the database at versions 3, 4, 5 and 6. A new
  // database starts at step 0.
  for (std::size_t step = version; step < std::min(target, kMigrations.size()); ++step) {
    // IMMEDIATE takes the write lock now and not at the first write, so a lock held by another
    // connection shows before any of the script has run.
    db.execute("BEGIN IMMEDIATE");
    // Everything up to and including the commit is covered, so a failing script, a broken
    // reference and a failing commit all take the same way out.
    try {
      // A script holds many statements and runs as a whole. It must not begin or commit a
      // transaction itself, or the step would no longer be undone as one. Table changes are
      // transactional in SQLite, so a failure halfway takes back the tables already dropped or
      // renamed. A script that rebuilds a table has two more rules to keep: SELECT * copies by
      // position, so the new table needs the same columns in the same order, and a dropped table
      // takes its indexes with it, so they must be created again after the rename.
      db.execute(kMigrations[step]);
      // Stands in for the enforcement that is off, and must come before the commit, while the step
      // can still be undone. It covers all tables, so a reference that was already broken before
      // the step stops it as well.
      if (auto broken = first_broken_reference(db)) {
        // Counted from 1, so the number in the message is the version the step would have reached:
        // index 1 is reported as schema step 2. The throw goes to the handler below, which undoes
        // the script.
        throw Error("schema step " + std::to_string(step + 1) + " would break a reference in " +
                    *broken);
      }
      db.execute("PRAGMA user_version = " + std::to_string(step + 1));
      // From here the step is kept whatever happens to later ones, and the next start goes on from
      // its number.
      db.execute("COMMIT");
    } catch (...) {
      // Must come before the setting is restored, because SQLite ignores a change of foreign_keys
      // while a transaction is open.
      db.rollback();
      // The connection outlives this call, and without this line a caller that catches the error
      // would go on with references unchecked.
      if (enforced) db.execute("PRAGMA foreign_keys = ON");
      // The caller gets the first error. If a database at version 3 fails in its second step here,
      // it stays at version 4 with the tables of version 4.
      throw;
    }
  }
  // Reached also when there was no step to run, since enforcement is switched off before the loop
  // in any case.
  if (enforced) db.execute("PRAGMA foreign_keys = ON");
}

}  // namespace tallyhold::sqlite
