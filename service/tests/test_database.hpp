#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "store/store.hpp"

namespace tallyhold::testing {

// The PostgreSQL server the tests run against, as a connection URL: from
// TALLYHOLD_TEST_POSTGRES, or read from the file TALLYHOLD_TEST_POSTGRES_FILE
// names (written by postgres-cluster.sh). None when neither is set: the tests
// then run against SQLite. A named file that cannot be read is an error.
std::optional<std::string> postgres_server();

// The URL with its database name replaced.
std::string with_database(const std::string& url, const std::string& name);

// A new, empty database for one test, given as a --db value: an SQLite file
// in the folder, or a new database on the PostgreSQL test server, dropped
// again (with any connection left) when this goes.
class TestDatabase {
 public:
  explicit TestDatabase(const std::filesystem::path& folder, const std::string& name = "db");
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  const std::string& location() const { return location_; }

 private:
  std::string location_;
  std::optional<std::string> postgres_name_;
};

// An opened store on a new, empty database in a folder of its own, all
// removed again when this goes.
class TestStore {
 public:
  TestStore();
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;
  Store& operator*() { return *store_; }
  Store* operator->() { return store_.get(); }
  const std::string& location() const { return database_->location(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<Store> store_;
};

// Helpers on any --db value (SQLite file or postgresql:// URL), each on a
// connection of its own, for test set-up and checks:
// every row of every table, table by table in a fixed order;
std::string database_snapshot(const std::string& location);
// runs one or more statements;
void run_sql(const std::string& location, const std::string& statements);
// the rows of a query as "a|b|\n" lines (NULL for null).
std::string query_rows(const std::string& location, const std::string& statement);

}  // namespace tallyhold::testing
