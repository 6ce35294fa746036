/*
 * Checks that a database copied with its store's command-line tool, while a service is using it,
 * can be put to work again. Both tests fill a service through its API, record a snapshot, run the
 * backup through shell() and restore it to a separate place. check_restored() then compares the
 * rows and starts a second service on the copy. The comparison has to come before that service
 * starts, since using it adds rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "service_harness.hpp"

// The backup command of each store, as service/README.md gives it, taken
// while the service runs; the restored copy holds every row, and a service
// started on it carries on (new rows get new ids).
namespace tallyhold::testing {
namespace {

namespace fs = std::filesystem;

// Inside single quotes a shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. Quoting twice
// therefore works, as the .backup command needs.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int shell(const std::string& command) {
  // system() returns a wait status, not an exit code. A command ended by a signal has no exit code
  // and yields -1, so callers can simply compare with 0.
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string postgres_tool(const std::string& name) {
  const char* bin = std::getenv("TALLYHOLD_PG_BIN");
  fs::path tool = fs::path(bin ? bin : "/usr/lib/postgresql/15/bin") / name;
  // Falls back to the bare name, which leaves the search to the shell's PATH.
  return fs::exists(tool) ? tool.string() : name;
}

// A clan with members, stock, a transfer, a job and a blueprint owner.
void fill(ServiceHarness& service) {
  std::string owner = service.sign_in("owner@example.org", "Owner");
  std::string org = service.create_clan(owner, "Ágata Miners");
  std::string base = "/api/v1/orgs/" + org;
  auto [pilot, pilot_id] = service.add_member(owner, org, "pilot@example.org", {"minero"});
  std::string copper = service.material_id("Copper");
  // Makes two stock rows. check_restored() adds a third and expects three, so a change here must
  // be matched there.
  for (const auto& [place, scu] : {std::pair{"Area18", 2.5}, std::pair{"Hangar Nine", 7.25}}) {
    ASSERT_EQ(service
                  .post(base + "/stock", owner,
                        {{"catalogItemId", copper},
                         {"ownerType", "org"},
                         {"quantity", 0},
                         {"scu", scu},
                         {"quality", 640},
                         {"locationName", place}})
                  .status,
              200);
  }
  ASSERT_EQ(service
                .post(base + "/transfers", owner,
                      {{"catalogItemId", copper},
                       {"fromOwnerType", "org"},
                       {"toOwnerType", "user"},
                       {"toOwnerMembershipId", pilot_id},
                       {"scu", 1}})
                .status,
            201);
  auto blueprints = service.get(base + "/blueprints", owner).body["blueprints"];
  ASSERT_FALSE(blueprints.empty());
  std::string blueprint = blueprints[0]["id"];
  ASSERT_EQ(service
                .put(base + "/blueprints/" + blueprint, pilot,
                     {{"owned", true}, {"membershipId", pilot_id}})
                .status,
            204);
}

// After the restore: the same rows, and the service keeps working on them.
void check_restored(const std::string& restored, const std::string& expected) {
  // Compared before the service opens the copy, because the sign-in and the new stock below write
  // to it.
  EXPECT_EQ(database_snapshot(restored), expected);
  ServiceHarness service([&](Config& config) { config.db = restored; });
  std::string owner = service.sign_in("owner@example.org");
  auto me = service.get("/api/v1/me", owner).body;
  ASSERT_EQ(me["memberships"].size(), 1u);
  EXPECT_EQ(me["memberships"][0]["name"], "Ágata Miners");
  std::string base = "/api/v1/orgs/" + me["memberships"][0]["org_id"].get<std::string>();
  auto added = service.post(base + "/stock", owner,
                            {{"catalogItemId", service.material_id("Copper")},
                             {"ownerType", "org"},
                             {"quantity", 0},
                             {"scu", 1},
                             {"quality", 1},
                             {"locationName", "Lorville"}});
  EXPECT_EQ(added.status, 200) << added.raw;
  EXPECT_EQ(service.get(base + "/stock", owner).body["stock"].size(), 3u);
}

TEST(SqliteBackup, DotBackupWhileServingKeepsEveryRow) {
  ServiceHarness service;
  fill(service);
  fs::path copy = service.folder() / "backup.sqlite";
  std::string expected = service.snapshot();
  // The inner quotes are for sqlite3, which parses its dot command itself; the outer ones keep
  // that command a single shell argument.
  ASSERT_EQ(shell("sqlite3 " + quoted(service.config().db) + " " +
                  quoted(".backup " + quoted(copy.string()))),
            0);
  // Restoring is putting the copy in the database's place while no service runs.
  fs::path restored = service.folder() / "restored.sqlite";
  // Working on a second copy leaves the backup untouched by the writes that follow.
  fs::copy_file(copy, restored);
  check_restored(restored.string(), expected);
}

TEST(PostgresBackup, PgDumpWhileServingKeepsEveryRow) {
  ServiceHarness service;
  fill(service);
  fs::path dump = service.folder() / "tallyhold.dump";
  std::string expected = service.snapshot();
  ASSERT_EQ(shell(postgres_tool("pg_dump") + " --format=custom --file=" + quoted(dump.string()) +
                  " " + quoted(service.config().db)),
            0);
  // pg_restore loads into an existing database here, so one is created first.
  TestDatabase restored(service.folder(), "restored");
  // --no-owner gives the restored objects to the connecting role, and --exit-on-error stops at the
  // first failing statement instead of carrying on.
  ASSERT_EQ(shell(postgres_tool("pg_restore") + " --no-owner --exit-on-error --dbname=" +
                  quoted(restored.location()) + " " + quoted(dump.string())),
            0);
  check_restored(restored.location(), expected);
}

}  // namespace
}  // namespace tallyhold::testing
