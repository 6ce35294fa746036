/*
 * Holds the PostgreSQL schema as an ordered list of SQL steps and brings a database up to date
 * with it. The version a database has reached is kept as a row in its own meta table, and the next
 * step is picked by using that number as the index into the list. Each step and the version row
 * that records it are committed together, in a transaction that also holds an advisory lock shared
 * by all the work here. Refreshing the folded names takes the same lock but needs the columns that
 * the first step creates, so migration has to come first.
 */
#include "store/postgres/schema.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/case_fold.hpp"
#include "records/id.hpp"

namespace tallyhold::postgres {

namespace {

// Every step runs under this lock, so concurrent starts run each step once.
constexpr std::string_view kLockKey = "7419327761140588633";

// Each entry moves the schema one version up; never edit a released entry.
// Text that SQLite compares or sorts ignoring ASCII case (COLLATE NOCASE) is
// COLLATE "C" here, compared through lower(), which then folds ASCII only:
// both stores sort and match alike whatever the database's own locale.
constexpr std::array<std::string_view, 6> kMigrations = {
    R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE users (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email TEXT COLLATE "C" NOT NULL,
  display_name TEXT,
  created_at TEXT NOT NULL
    DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
);
CREATE UNIQUE INDEX users_by_email ON users (lower(email));

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);

CREATE TABLE orgs (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name TEXT COLLATE "C" NOT NULL,
  slug TEXT NOT NULL,
  join_code TEXT NOT NULL UNIQUE,
  owner_user_id BIGINT NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL
    DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
);

CREATE TABLE memberships (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  org_id BIGINT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('pending', 'active', 'removed')),
  management_level TEXT NOT NULL,
  is_owner INTEGER NOT NULL DEFAULT 0,
  roles TEXT NOT NULL DEFAULT '',
  UNIQUE (org_id, user_id)
);

-- name_folded: the name's NFKC_Casefold form, written by the service (ICU).
CREATE TABLE catalog_items (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name TEXT COLLATE "C" NOT NULL,
  name_folded TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL,
  subcategory TEXT,
  material_type TEXT,
  uses_cscu INTEGER
);
CREATE UNIQUE INDEX catalog_items_by_name ON catalog_items (lower(name));

CREATE TABLE locations (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  org_id BIGINT REFERENCES orgs(id) ON DELETE CASCADE,
  name TEXT COLLATE "C" NOT NULL,
  context TEXT,
  custom INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX game_locations_by_name ON locations (lower(name)) WHERE org_id IS NULL;
CREATE UNIQUE INDEX clan_locations_by_name ON locations (org_id, lower(name))
  WHERE org_id IS NOT NULL;

CREATE TABLE stock (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  org_id BIGINT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  catalog_item_id BIGINT NOT NULL REFERENCES catalog_items(id),
  owner_type TEXT NOT NULL CHECK (owner_type IN ('org', 'user')),
  owner_membership_id BIGINT REFERENCES memberships(id),
  quality INTEGER NOT NULL,
  quantity DOUBLE PRECISION,
  scu DOUBLE PRECISION,
  cscu DOUBLE PRECISION,
  location_name TEXT,
  location_key TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
);
CREATE INDEX stock_by_org ON stock(org_id);
CREATE INDEX stock_by_key
  ON stock(org_id, catalog_item_id, owner_type, owner_membership_id, quality, location_key);

CREATE TABLE blueprints (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name TEXT COLLATE "C" NOT NULL,
  type TEXT,
  size INTEGER,
  grade TEXT,
  craft_time_seconds INTEGER
);
CREATE UNIQUE INDEX blueprints_by_name ON blueprints (lower(name));

CREATE TABLE blueprint_materials (
  blueprint_id BIGINT NOT NULL REFERENCES blueprints(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  part TEXT,
  resource TEXT NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  kind TEXT NOT NULL,
  min_quality INTEGER,
  PRIMARY KEY (blueprint_id, position)
);

CREATE TABLE blueprint_owners (
  org_id BIGINT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  blueprint_id BIGINT NOT NULL REFERENCES blueprints(id) ON DELETE CASCADE,
  membership_id BIGINT NOT NULL REFERENCES memberships(id) ON DELETE CASCADE,
  PRIMARY KEY (org_id, blueprint_id, membership_id)
);

CREATE TABLE recipes (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  output_name TEXT COLLATE "C" NOT NULL,
  output_name_folded TEXT NOT NULL DEFAULT '',
  craft_time_seconds INTEGER
);
CREATE UNIQUE INDEX recipes_by_output_name ON recipes (lower(output_name));

CREATE TABLE recipe_inputs (
  recipe_id BIGINT NOT NULL REFERENCES recipes(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  catalog_item_id BIGINT NOT NULL REFERENCES catalog_items(id),
  quantity DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (recipe_id, position)
);

CREATE TABLE craft_jobs (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  org_id BIGINT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  recipe_id BIGINT NOT NULL REFERENCES recipes(id),
  output_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  output_owner_type TEXT NOT NULL CHECK (output_owner_type IN ('org', 'user')),
  output_membership_id BIGINT REFERENCES memberships(id),
  location_name TEXT,
  craft_time_seconds INTEGER,
  status TEXT NOT NULL,
  created_by BIGINT NOT NULL,
  created_at TEXT NOT NULL
    DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
);
CREATE INDEX craft_jobs_by_org ON craft_jobs(org_id);

CREATE TABLE transfers (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  org_id BIGINT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  catalog_item_id BIGINT NOT NULL REFERENCES catalog_items(id),
  from_owner_type TEXT NOT NULL CHECK (from_owner_type IN ('org', 'user')),
  from_membership_id BIGINT REFERENCES memberships(id),
  to_owner_type TEXT NOT NULL CHECK (to_owner_type IN ('org', 'user')),
  to_membership_id BIGINT REFERENCES memberships(id),
  to_location TEXT,
  quantity DOUBLE PRECISION,
  scu DOUBLE PRECISION,
  quality INTEGER,
  status TEXT NOT NULL,
  proposed_by BIGINT,
  created_at TEXT NOT NULL
    DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
);
CREATE INDEX transfers_by_org ON transfers(org_id);
)sql",

    // SQLite's version 2 stops ids from being handed out twice. Identity
    // columns never do that, so the tables of version 1 are already there.
    "-- nothing to change",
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
  expires_at BIGINT NOT NULL
);
CREATE INDEX sign_ins_by_expiry ON sign_ins(expires_at);
)sql",
    // The stock history: one record per change of a stock row, never changed.
    // It keeps the row's item, owner and place itself, since the row may go.
    R"sql(
CREATE TABLE stock_history (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  org_id BIGINT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  changed_at TEXT COLLATE "C" NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('added', 'merged', 'edited', 'deleted', 'transfer_out',
                                     'transfer_in')),
  source TEXT NOT NULL CHECK (source IN ('api', 'import')),
  actor_membership_id BIGINT,
  actor_user_id BIGINT,
  stock_id BIGINT NOT NULL,
  catalog_item_id BIGINT NOT NULL REFERENCES catalog_items(id),
  owner_type TEXT NOT NULL CHECK (owner_type IN ('org', 'user')),
  owner_membership_id BIGINT,
  quality INTEGER NOT NULL,
  location_name TEXT,
  location_key TEXT NOT NULL DEFAULT '',
  had_before INTEGER NOT NULL,
  before_quantity DOUBLE PRECISION,
  before_scu DOUBLE PRECISION,
  before_cscu DOUBLE PRECISION,
  has_after INTEGER NOT NULL,
  after_quantity DOUBLE PRECISION,
  after_scu DOUBLE PRECISION,
  after_cscu DOUBLE PRECISION,
  changes TEXT NOT NULL DEFAULT '[]',
  transfer_id BIGINT,
  counterpart_owner_type TEXT,
  counterpart_membership_id BIGINT
);
CREATE INDEX stock_history_by_time ON stock_history(org_id, changed_at, id);
)sql",
    // Each clan's revision, raised in the transaction of every write to its
    // data (and of a change to a member's name), so that a read can tell
    // from one number whether its list changed. Once per statement: an
    // import of many rows raises it once. A later step that rebuilds one of
    // these tables must create its triggers again.
    R"sql(
ALTER TABLE orgs ADD COLUMN revision BIGINT NOT NULL DEFAULT 0;
CREATE FUNCTION raise_revision_of_new_rows() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE orgs SET revision = revision + 1 WHERE id IN (SELECT org_id FROM new_rows);
  RETURN NULL;
END $$;
CREATE FUNCTION raise_revision_of_old_rows() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE orgs SET revision = revision + 1 WHERE id IN (SELECT org_id FROM old_rows);
  RETURN NULL;
END $$;
CREATE FUNCTION raise_revision_of_renamed_users() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE orgs SET revision = revision + 1 WHERE id IN (
    SELECT m.org_id FROM memberships m
    JOIN new_rows n ON n.id = m.user_id JOIN old_rows o ON o.id = n.id
    WHERE n.email IS DISTINCT FROM o.email OR n.display_name IS DISTINCT FROM o.display_name);
  RETURN NULL;
END $$;
CREATE TRIGGER memberships_insert_raises_revision AFTER INSERT ON memberships
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER memberships_update_raises_revision AFTER UPDATE ON memberships
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER memberships_delete_raises_revision AFTER DELETE ON memberships
  REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_old_rows();
CREATE TRIGGER stock_insert_raises_revision AFTER INSERT ON stock
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER stock_update_raises_revision AFTER UPDATE ON stock
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER stock_delete_raises_revision AFTER DELETE ON stock
  REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_old_rows();
CREATE TRIGGER blueprint_owners_insert_raises_revision AFTER INSERT ON blueprint_owners
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER blueprint_owners_update_raises_revision AFTER UPDATE ON blueprint_owners
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER blueprint_owners_delete_raises_revision AFTER DELETE ON blueprint_owners
  REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_old_rows();
CREATE TRIGGER craft_jobs_insert_raises_revision AFTER INSERT ON craft_jobs
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER craft_jobs_update_raises_revision AFTER UPDATE ON craft_jobs
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER craft_jobs_delete_raises_revision AFTER DELETE ON craft_jobs
  REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_old_rows();
CREATE TRIGGER transfers_insert_raises_revision AFTER INSERT ON transfers
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER transfers_update_raises_revision AFTER UPDATE ON transfers
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER transfers_delete_raises_revision AFTER DELETE ON transfers
  REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_old_rows();
CREATE TRIGGER locations_insert_raises_revision AFTER INSERT ON locations
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER locations_update_raises_revision AFTER UPDATE ON locations
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER locations_delete_raises_revision AFTER DELETE ON locations
  REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_old_rows();
CREATE TRIGGER stock_history_insert_raises_revision AFTER INSERT ON stock_history
  REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_new_rows();
CREATE TRIGGER users_update_raises_revision AFTER UPDATE ON users
  REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION raise_revision_of_renamed_users();
)sql",
};

// Runs one statement and gives the first column of its first row, if any.
std::optional<std::string> first_value(Connection& db, std::string_view sql) {
  auto query = db.prepare(sql);
  // No row and a NULL in the first column both come back as nullopt, so callers cannot tell the
  // two apart. Rows after the first are ignored.
  if (!query.step() || query.is_null(0)) return std::nullopt;
  return query.text(0);
}

// Gives the number of steps already applied, 0 for a database without a schema. The answer is only
// good while the schema lock is held, since another process starting up could otherwise apply a
// step right after it was read.
std::size_t current_version(Connection& db) {
  // Looks for the table before reading it: selecting from a missing table is an error, and in
  // PostgreSQL an error makes the transaction refuse every further statement until it is rolled
  // back. to_regclass gives NULL for an unknown name instead, and the boolean arrives as the text
  // "t" or "f".
  if (first_value(db, "SELECT to_regclass('meta') IS NOT NULL") != "t") return 0;
  auto value = first_value(db, "SELECT value FROM meta WHERE key = 'schema_version'");
  // The version is stored as decimal text, so "4" becomes 4. Text that does not start with a
  // number makes stoul throw, which ends the migration instead of starting again from step 1.
  return value ? std::stoul(*value) : 0;
}

// Inserts the key or overwrites its value, in the caller's transaction. The table must exist
// already, so for the first step this can only run after the step itself.
void set_meta(Connection& db, const std::string& key, const std::string& value) {
  // The key is the table's primary key, so a plain INSERT would work for the first step and fail
  // from the second on. "excluded" is the row that the INSERT proposed.
  auto query = db.prepare(
      "INSERT INTO meta (key, value) VALUES (?, ?) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  query.bind(1, key).bind(2, value).run();
}

// Runs work in a transaction that holds the schema lock.
template <typename Work>
void locked(Connection& db, Work work) {
  // Stands outside the try because a failed BEGIN leaves nothing to roll back. The connection must
  // not be inside a transaction already: PostgreSQL only warns about a nested BEGIN, and the
  // COMMIT below would then end the outer transaction. Under the default READ COMMITTED level each
  // statement sees what was committed before it began, so work that waited for the lock reads what
  // the previous holder wrote. A snapshot fixed for the whole transaction could date from before
  // the wait.
  db.execute("BEGIN");
  try {
    // Waits until no other session holds this key. The lock belongs to the transaction, so COMMIT,
    // ROLLBACK or a lost connection releases it and no unlock call is needed. It holds back only
    // sessions that ask for the same key; it does not lock the tables.
    db.execute("SELECT pg_advisory_xact_lock(" + std::string(kLockKey) + ")");
    work();
    // Also reached when work returns early, which then commits a transaction without changes and
    // frees the lock. A COMMIT that fails goes through the same handler as a failure in work.
    db.execute("COMMIT");
  } catch (...) {
    // The quiet form ignores a failing ROLLBACK, for instance on a lost connection, so the caller
    // gets the exception that caused the trouble and not a second one.
    db.execute_quietly("ROLLBACK");
    throw;
  }
}

}  // namespace

// The version is simply the number of steps, so appending a step raises it, and with it the
// default target of migrate. The size written in the array's type has to grow along with the list.
std::size_t schema_version() { return kMigrations.size(); }

// Versions count from 1 and the array from 0, so version 1 is entry 0 and version 6 is entry 5.
// Version 0 wraps round to a huge index, and at() throws std::out_of_range for it just as for a
// version past the newest.
std::string_view schema_step(std::size_t version) { return kMigrations.at(version - 1); }

void migrate(Connection& db, std::size_t target) {
  // Each pass takes the lock anew and applies at most one step, so a failure in a later step keeps
  // the earlier ones. From version 4 with target 6, the first pass runs entry 4 and stores "5",
  // the second runs entry 5 and stores "6", and the third finds 6 >= 6 and stops.
  for (bool done = false; !done;) {
    locked(db, [&] {
      // Read again in every pass, because another process may have taken the lock between two
      // passes and applied the step that would have been next here.
      std::size_t version = current_version(db);
      // Checked before the target, so a database with unknown steps is refused even when a low
      // target would have left nothing to do.
      if (version > kMigrations.size()) {
        throw Error("the database was written by a newer version of the service");
      }
      // A database already past the target is left as it is; there are no steps downwards.
      if (version >= target) {
        done = true;
        return;
      }
      // The entry at index version leads from version to version + 1, and stays in range while
      // target is at most schema_version(). A step may hold many statements, which a prepared
      // statement cannot, so it goes through execute. It runs inside a transaction, which rules
      // out commands PostgreSQL refuses there, such as CREATE INDEX CONCURRENTLY.
      db.execute(std::string(kMigrations[version]));
      // Comes after the step because the first step creates the meta table. Sharing the step's
      // transaction means that neither can be committed without the other, so a step is not
      // repeated or skipped after a crash. A step that changes nothing is still counted here.
      set_meta(db, "schema_version", std::to_string(version + 1));
    });
  }
}

void refresh_folded_names(Connection& db) {
  // Both tables are handled in one transaction, so a failure in the second also undoes the updates
  // of the first.
  locked(db, [&] {
    for (auto [table, column] :
         {std::pair{"catalog_items", "name"}, std::pair{"recipes", "output_name"}}) {
      // Relies on the naming rule of the schema: name goes with name_folded, output_name with
      // output_name_folded. Table and column names are joined into the SQL because placeholders
      // can stand only for values; they come from the fixed list above, not from input.
      const std::string folded_column = std::string(column) + "_folded";
      std::vector<std::pair<Id, std::string>> changed;
      auto rows =
          db.prepare("SELECT id, " + std::string(column) + ", " + folded_column + " FROM " + table);
      while (rows.step()) {
        // Result columns count from 0: the id, the name, then the stored folded form. Both text
        // columns are NOT NULL, so no null check is needed.
        std::string folded = text::case_fold(rows.text(1));
        // Only rows whose stored form differs are kept, so a start with everything up to date
        // writes nothing. A row added without a folded name holds the column's default '' and is
        // picked up here.
        if (folded != rows.text(2)) changed.emplace_back(rows.integer(0), std::move(folded));
      }
      for (const auto& [id, folded] : changed) {
        // The SQL text is the same for every row of a table, and the connection reuses prepared
        // statements by their text, so the server prepares it once per table and not once per row.
        auto update = db.prepare("UPDATE " + std::string(table) + " SET " + folded_column +
                                 " = ? WHERE id = ?");
        // Parameters count from 1, unlike the result columns: the folded name is the first
        // placeholder, the id the second.
        update.bind(1, folded).bind(2, id).run();
      }
    }
  });
}

}  // namespace tallyhold::postgres
