#include <gtest/gtest.h>

#include <future>
#include <random>
#include <vector>

#include "seed/seed_loader.hpp"
#include "service_harness.hpp"
#include "store/postgres/connection.hpp"
#include "store/postgres/schema.hpp"

// What only the PostgreSQL store has: its schema steps shared by processes
// that start together, its URL handling and its SQL rewriting.
namespace tallyhold::testing {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path =
      fs::temp_directory_path() / ("tallyhold-pg-" + std::to_string(std::random_device{}()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

TEST(PgText, PlaceholdersAreNumberedOutsideQuotesAndComments) {
  struct Case {
    std::string sql, numbered;
    int parameters;
  };
  const std::vector<Case> cases = {
      {"SELECT ? , ?", "SELECT $1 , $2", 2},
      {"WHERE a = '?' AND b = ?", "WHERE a = '?' AND b = $1", 1},
      {"WHERE a = 'it''s ?' AND b = ?", "WHERE a = 'it''s ?' AND b = $1", 1},
      {"SELECT \"odd?name\" FROM t WHERE x = ?", "SELECT \"odd?name\" FROM t WHERE x = $1", 1},
      {"-- why?\nSELECT ?", "-- why?\nSELECT $1", 1},
      {"SELECT 1", "SELECT 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto numbered = postgres::number_placeholders(c.sql);
    EXPECT_EQ(numbered.text, c.numbered);
    EXPECT_EQ(numbered.parameters, c.parameters);
  }
}

TEST(PgText, PasswordsAreNeverShown) {
  EXPECT_EQ(postgres::redacted_url("postgresql://app:s3cret@db.example/tally"),
            "postgresql://app:***@db.example/tally");
  EXPECT_EQ(
      postgres::redacted_url("postgresql://db/tally?user=app&password=s3cret&sslmode=require"),
      "postgresql://db/tally?user=app&password=***&sslmode=require");
  EXPECT_EQ(postgres::redacted_url("postgresql://app@db/tally"), "postgresql://app@db/tally");
  EXPECT_EQ(with_database("postgresql://u@/postgres?host=/tmp/x", "t1"),
            "postgresql://u@/t1?host=/tmp/x");
  EXPECT_EQ(with_database("postgresql://u@h:5432", "t1"), "postgresql://u@h:5432/t1");
}

// Service processes starting together on an empty database each wait for the
// schema lock: every step runs once and all of them come up.
TEST(PostgresSchema, StoresStartingTogetherMigrateOnce) {
  TempFolder folder;
  TestDatabase database(folder.path);
  std::vector<std::future<void>> starts;
  for (int i = 0; i < 4; ++i) {
    starts.push_back(std::async(std::launch::async, [&] {
      auto store = open_store(database.location());
      ensure_seed(*store);
    }));
  }
  for (auto& start : starts) EXPECT_NO_THROW(start.get());
  EXPECT_EQ(query_rows(database.location(), "SELECT value FROM meta WHERE key = 'schema_version'"),
            std::to_string(postgres::schema_version()) + "|\n");
  EXPECT_EQ(query_rows(database.location(),
                       "SELECT count(*) - count(DISTINCT lower(name)) FROM catalog_items"),
            "0|\n");
}

TEST(PostgresSchema, ADatabaseOfANewerServiceIsLeftAlone) {
  TempFolder folder;
  TestDatabase database(folder.path);
  open_store(database.location());
  run_sql(database.location(), "UPDATE meta SET value = '999' WHERE key = 'schema_version'");
  std::string before = database_snapshot(database.location());
  try {
    open_store(database.location());
    ADD_FAILURE() << "opened a database of schema version 999";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos) << error.what();
  }
  EXPECT_EQ(database_snapshot(database.location()), before);
}

// PostgreSQL keeps the names' caseless form in columns: a name written
// behind the service's back is folded at its next start and found.
TEST(PostgresSchema, NamesWrittenBehindTheServicesBackAreFoundAfterTheNextStart) {
  TempFolder folder;
  TestDatabase database(folder.path);
  auto search = [](Store& store, const std::string& text) {
    std::vector<std::string> names;
    store.read([&](Repository& repo) {
      for (const auto& item : repo.search_catalog(text, 50)) names.push_back(item.name);
    });
    return names;
  };
  auto store = open_store(database.location());
  query_rows(database.location(),
             "INSERT INTO catalog_items (name, category) VALUES ('Straßenlaterne', 'component')");
  EXPECT_TRUE(search(*store, "STRASSE").empty());
  store = open_store(database.location());
  EXPECT_EQ(search(*store, "STRASSE"), std::vector<std::string>{"Straßenlaterne"});
}

// A server that cannot be reached is named in the error, its password is not.
TEST(PostgresSchema, AnUnreachableServerIsReportedWithoutItsPassword) {
  auto outcome =
      run_service_to_exit({"--db", "postgresql://app:s3cret@127.0.0.1:1/tally?connect_timeout=2"});
  EXPECT_NE(outcome.exit_code, 0);
  EXPECT_NE(outcome.error_output.find("postgresql://app:***@127.0.0.1:1/tally"), std::string::npos)
      << outcome.error_output;
  EXPECT_EQ(outcome.error_output.find("s3cret"), std::string::npos) << outcome.error_output;
}

}  // namespace
}  // namespace tallyhold::testing
