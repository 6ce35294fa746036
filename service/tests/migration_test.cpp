/*
 * Builds SQLite files at an old schema version, starts the service on them and checks what its
 * upgrade leaves behind. Rows go in through the repository inside one transaction, and the
 * database handle is closed before ServiceHarness opens the same file. The first test compares
 * text snapshots from before and after, so the helpers cut what newer versions added out of the
 * later one; the second looks only at the status of transfers. Both work in a temporary folder and
 * remove it once the service is gone.
 */
#include <gtest/gtest.h>

#include <random>

#include "seed/seed_data.hpp"
#include "service_harness.hpp"
#include "store/sql/sql_repository.hpp"
#include "store/sqlite/database.hpp"
#include "store/sqlite/dialect.hpp"
#include "store/sqlite/schema.hpp"

namespace tallyhold::testing {
namespace {

namespace fs = std::filesystem;

// Fills a database of the first schema version through the repository, as
// the service of that version did: every table gets rows, and the newest
// stock entry is deleted, as the old schema let its id be handed out again.
void fill_first_version(const fs::path& file) {
  // The handle lives only as long as this function, so the file is closed before the caller takes
  // its snapshot and starts the service on it.
  sqlite::Database db(file.string());
  db.execute("PRAGMA foreign_keys = ON");
  // Stops at version 1 instead of going on to the newest, so the tables have the shape the upgrade
  // must start from.
  sqlite::migrate(db, 1);
  sql::SqlRepository repo(db, sqlite::kDialect);
  db.execute("BEGIN IMMEDIATE");
  repo.apply_seed(parse_seed(seed::seed_json()));
  Id owner = repo.create_user("owner@example.org", std::string("Owner"));
  Id pilot = repo.create_user("pilot@example.org", std::nullopt);
  repo.create_session("0123456789abcdef", pilot, 4102444800);
  Id org = repo.create_org(Org{0, "Brask", "brask", "ABCDEFGH", owner});
  Membership membership;
  membership.org_id = org;
  membership.user_id = owner;
  membership.status = "active";
  membership.management_level = "admin";
  membership.is_owner = true;
  Id owner_member = repo.create_membership(membership);
  // The struct is reused for the second member, so each field that differs is set again; the roles
  // are added only now and the owner has none.
  membership.user_id = pilot;
  membership.management_level = "member";
  membership.is_owner = false;
  membership.roles = {"minero", "tesoro"};
  Id pilot_member = repo.create_membership(membership);
  repo.add_custom_location(org, "Hangar 7 · Área 18");

  // The seed decides the ids, so the item is found by its name. The id would stay 0 if the seed
  // had no such material.
  Id copper = 0;
  for (const auto& m : repo.materials()) {
    if (m.name == "Copper") copper = m.id;
  }
  StockRow row;
  row.org_id = org;
  row.catalog_item_id = copper;
  row.owner = Owner{"org", std::nullopt};
  row.quality = 500;
  row.scu = 2.5;
  row.cscu = 250;
  row.location_name = "Hangar 7 · Área 18";
  repo.insert_stock(row);
  row.owner = Owner{"user", pilot_member};
  row.location_name = std::nullopt;
  repo.insert_stock(row);
  row.quality = 900;
  // Three inserts and one delete leave two stock rows, the number the test later expects from the
  // service.
  repo.delete_stock(repo.insert_stock(row));

  // Reads column 0 after a single step. That is enough for min() without GROUP BY, which yields
  // one row even on an empty table.
  auto first_of = [&](const char* sql) {
    auto s = db.prepare(sql);
    s.step();
    return s.integer(0);
  };
  repo.set_blueprint_owned(org, first_of("SELECT min(id) FROM blueprints"), pilot_member, true);
  CraftJob job;
  job.org_id = org;
  job.recipe_id = first_of("SELECT min(id) FROM recipes");
  job.output_name = "Made before";
  job.output_owner = Owner{"user", pilot_member};
  job.status = "queued";
  job.created_by = owner_member;
  repo.insert_craft_job(job);
  Transfer transfer;
  transfer.org_id = org;
  transfer.catalog_item_id = copper;
  transfer.from = Owner{"org", std::nullopt};
  transfer.to = Owner{"user", pilot_member};
  transfer.scu = 1;
  transfer.status = "proposed";
  transfer.proposed_by = owner_member;
  repo.insert_transfer(transfer);
  db.execute("COMMIT");
}

// The snapshot without one table's section.
std::string without_table(std::string snapshot, const std::string& table) {
  // The newline in the search text keeps a name from matching a longer one: "stock" does not hit
  // the section of "stock_history".
  auto start = snapshot.find("== " + table + "\n");
  if (start == std::string::npos) return snapshot;
  // Starting three characters on skips this section's own "== "; otherwise the search would find
  // that again and nothing would be erased.
  auto end = snapshot.find("== ", start + 3);
  return snapshot.erase(start, end == std::string::npos ? std::string::npos : end - start);
}

// The snapshot with the clans' revisions (their last column, added later) left out.
std::string without_revisions(std::string snapshot) {
  auto start = snapshot.find("== orgs\n");
  if (start == std::string::npos) return snapshot;
  // Eight is the length of "== orgs\n", so this is the start of the first row.
  auto line = start + 8;
  while (line < snapshot.size() && snapshot.compare(line, 3, "== ") != 0) {
    auto end = snapshot.find('\n', line);
    // A row ends in a bar and a newline, so the search starts before that closing bar. In
    // "7|Brask|0|\n" the newline is at 10 and the bar found is at 7; erasing two characters from 8
    // leaves "7|Brask|\n".
    auto last = snapshot.rfind('|', end - 2);  // the bar before the last field
    snapshot.erase(last + 1, end - 1 - last);
    // The newline is looked up again because the erase has moved it.
    line = snapshot.find('\n', line) + 1;
  }
  return snapshot;
}

// SQLite makes this table itself once a table uses AUTOINCREMENT, so it appears only after the
// upgrade.
std::string without_sequence_table(std::string snapshot) {
  return without_table(std::move(snapshot), "sqlite_sequence");
}

TEST(SqliteMigration, ADatabaseOfTheFirstSchemaKeepsEveryRowAndStopsReusingIds) {
  auto folder =
      fs::temp_directory_path() / ("tallyhold-migration-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  auto file = folder / "db.sqlite";
  fill_first_version(file);
  const std::string before = database_snapshot(file.string());
  // Shows that the old database really was filled; two empty snapshots would also be equal.
  ASSERT_NE(before.find("Made before"), std::string::npos);

  {
    // The service upgrades the file as it starts, so no migration call is needed here. The
    // enclosing block ends it before the folder is removed.
    ServiceHarness service([&](Config& config) { config.db = file.string(); });
    // Every row kept; the tables added later start empty.
    EXPECT_EQ(without_revisions(without_table(
                  without_table(without_sequence_table(service.snapshot()), "stock_history"),
                  "sign_ins")),
              before);
    // A field ends in a bar and a row in a newline, so this text means one distinct value, 0, for
    // all clans.
    EXPECT_EQ(service.query("SELECT DISTINCT revision FROM orgs"), "0|\n");
    EXPECT_EQ(service.query("SELECT count(*) FROM stock_history"), "0|\n");
    EXPECT_EQ(service.query("SELECT count(*) FROM sign_ins"), "0|\n");
    EXPECT_EQ(service.query("PRAGMA user_version"),
              std::to_string(sqlite::schema_version()) + "|\n");
    EXPECT_EQ(service.query("PRAGMA foreign_key_check"), "");
    // Indexes that SQLite makes for its own constraints have a null sql and are left out. Dropping
    // a table drops its indexes too, so a rebuilt table needs them created again.
    EXPECT_EQ(service.query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                            "NULL ORDER BY name"),
              "clan_locations_by_name|\ncraft_jobs_by_org|\ngame_locations_by_name|\n"
              "sessions_by_expiry|\nsign_ins_by_expiry|\nstock_by_key|\nstock_by_org|\n"
              "stock_history_by_time|\n"
              "transfers_by_org|\n");
    for (const std::string table : {"users", "orgs", "memberships", "catalog_items", "locations",
                                    "stock", "blueprints", "recipes", "craft_jobs", "transfers"}) {
      SCOPED_TRACE(table);
      // SQLite cannot add AUTOINCREMENT to an existing table, so finding it in the stored CREATE
      // statement shows that the table was rebuilt.
      EXPECT_NE(service.query("SELECT sql FROM sqlite_master WHERE name = '" + table + "'")
                    .find("AUTOINCREMENT"),
                std::string::npos);
    }

    // The service works on the migrated data, and a removed entry's id stays unused.
    std::string owner = service.sign_in("owner@example.org");
    auto me = service.get("/api/v1/me", owner);
    ASSERT_EQ(me.body["memberships"].size(), 1u);
    std::string org = me.body["memberships"][0]["org_id"];
    std::string path = "/api/v1/orgs/" + org + "/stock";
    auto stock = service.get(path, owner).body["stock"];
    ASSERT_EQ(stock.size(), 2u);
    std::string newest = stock[0]["id"];
    // The ids are JSON text and are compared as numbers, since as text "9" would come after "10".
    for (const auto& row : stock) {
      if (std::stoll(row["id"].get<std::string>()) > std::stoll(newest)) newest = row["id"];
    }
    // The highest id is the telling one to delete. With rows 1 and 2, a table without
    // AUTOINCREMENT would give 2 out again after row 2 is gone.
    ASSERT_EQ(service.del(path + "/" + newest, owner).status, 204);
    json write = {{"catalogItemId", stock[0]["catalog_item_id"]},
                  {"ownerType", "org"},
                  {"quantity", 0},
                  {"scu", 1},
                  {"quality", 1}};
    ASSERT_EQ(service.post(path, owner, write).status, 200);
    auto after = service.get(path, owner);
    // One row removed and one added make two again, so the new entry is among those checked next.
    ASSERT_EQ(after.body["stock"].size(), 2u);
    for (const auto& row : after.body["stock"]) EXPECT_NE(row["id"], newest);
    // Changes to the migrated rows are recorded from then on.
    EXPECT_EQ(
        service.query("SELECT kind, stock_id = " + newest + " FROM stock_history ORDER BY id"),
        "deleted|1|\nadded|0|\n");
  }
  fs::remove_all(folder);
}

// Proposals that a membership ending left open, before ending one cancelled
// them, are cancelled once by the upgrade; everyone else's stay open.
TEST(SqliteMigration, OpenProposalsOfEndedMembershipsAreCancelledOnce) {
  auto folder =
      fs::temp_directory_path() / ("tallyhold-migration-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  auto file = folder / "db.sqlite";
  {
    sqlite::Database db(file.string());
    db.execute("PRAGMA foreign_keys = ON");
    // Version 2: the one before the step that cancels them.
    sqlite::migrate(db, 2);
    sql::SqlRepository repo(db, sqlite::kDialect);
    db.execute("BEGIN IMMEDIATE");
    repo.apply_seed(parse_seed(seed::seed_json()));
    Id owner = repo.create_user("owner@example.org", std::string("Owner"));
    Id org = repo.create_org(Org{0, "Brask", "brask", "ABCDEFGH", owner});
    Membership membership;
    membership.org_id = org;
    membership.status = "active";
    membership.management_level = "admin";
    membership.is_owner = true;
    membership.user_id = owner;
    Id owner_member = repo.create_membership(membership);
    membership.management_level = "member";
    membership.is_owner = false;
    membership.user_id = repo.create_user("stays@example.org", std::nullopt);
    Id stays = repo.create_membership(membership);
    membership.user_id = repo.create_user("left@example.org", std::nullopt);
    // Stored as removed from the start, so nothing that ends a membership runs and its proposals
    // stay open until the upgrade.
    membership.status = "removed";
    Id left = repo.create_membership(membership);
    const Id item = repo.materials().front().id;
    // Each role the ended membership can play, and one proposal between others.
    const struct {
      // Membership ids; an empty from or to stands for the clan itself. The ended membership gives
      // in the first row, receives in the second, only proposes in the third and has no part in
      // the last.
      std::optional<Id> from, to, by;
    } proposals[] = {{left, std::nullopt, left},
                     {std::nullopt, left, owner_member},
                     {std::nullopt, stays, left},
                     {stays, std::nullopt, stays}};
    for (const auto& p : proposals) {
      Transfer transfer;
      transfer.org_id = org;
      transfer.catalog_item_id = item;
      transfer.from = p.from ? Owner{"user", p.from} : Owner{"org", std::nullopt};
      transfer.to = p.to ? Owner{"user", p.to} : Owner{"org", std::nullopt};
      transfer.scu = 1;
      transfer.status = "proposed";
      transfer.proposed_by = p.by;
      repo.insert_transfer(transfer);
    }
    db.execute("COMMIT");
  }
  {
    ServiceHarness service([&](Config& config) { config.db = file.string(); });
    // Ordering by id gives the order of insertion, so the four results line up with the four
    // proposals above.
    EXPECT_EQ(service.query("SELECT status FROM transfers ORDER BY id"),
              "cancelled|\ncancelled|\ncancelled|\nproposed|\n");
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tallyhold::testing
