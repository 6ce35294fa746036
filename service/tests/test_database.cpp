/*
 * Gives each test a database of its own on either backend and lets the test look at it from
 * outside the service. The environment decides between PostgreSQL and SQLite once per database,
 * and from then on the location string carries that choice: the helpers ask names_postgres about
 * it and open a short-lived connection of the matching kind. Both kinds of connection print rows
 * in one text format, so a test can compare results without knowing the backend. TestStore ties
 * folder, database and open store together and takes them down in reverse.
 */
#include "test_database.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "store/postgres/connection.hpp"
#include "store/postgres/schema.hpp"
#include "store/store.hpp"

namespace tallyhold::testing {

namespace fs = std::filesystem;

// A variable set to the empty string counts as unset. Only the first line of the file is read, and
// an empty one is an error, so a cluster that failed to start does not quietly turn into an SQLite
// run.
std::optional<std::string> postgres_server() {
  if (const char* url = std::getenv("TALLYHOLD_TEST_POSTGRES"); url && *url) return url;
  const char* file = std::getenv("TALLYHOLD_TEST_POSTGRES_FILE");
  if (!file || !*file) return std::nullopt;
  std::ifstream in(file);
  std::string url;
  if (!std::getline(in, url) || url.empty()) {
    throw std::runtime_error(std::string("no PostgreSQL test server: cannot read ") + file +
                             " (did postgres-cluster.sh start?)");
  }
  return url;
}

std::string with_database(const std::string& url, const std::string& name) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) throw std::invalid_argument("not a URL: " + url);
  auto authority_end = url.find_first_of("/?", scheme + 3);
  if (authority_end == std::string::npos) return url + "/" + name;
  auto query = url.find('?', authority_end);
  return url.substr(0, authority_end) + "/" + name +
         (query == std::string::npos ? std::string() : url.substr(query));
}

TestDatabase::TestDatabase(const fs::path& folder, const std::string& name) {
  auto server = postgres_server();
  if (!server) {
    location_ = (folder / (name + ".sqlite")).string();
    return;
  }
  std::random_device random;
  // Letters, digits and underscores alone, so the name can go unquoted into SQL and unescaped into
  // the URL.
  postgres_name_ = "tallyhold_test_" + std::to_string(random()) + std::to_string(random());
  postgres::Connection admin(*server);
  admin.execute("CREATE DATABASE " + *postgres_name_);
  location_ = with_database(*server, *postgres_name_);
}

TestDatabase::~TestDatabase() {
  // An SQLite file is left to whoever owns the folder.
  if (!postgres_name_) return;
  try {
    postgres::Connection admin(*postgres_server());
    // Runs on the server's own database, because PostgreSQL refuses to drop the one a session is
    // connected to. FORCE ends sessions still open there, which would otherwise make the drop
    // fail.
    admin.execute("DROP DATABASE IF EXISTS " + *postgres_name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // The cluster is thrown away at the end of the run anyway.
  }
}

namespace {

struct SqliteConnection {
  sqlite3* db = nullptr;
  explicit SqliteConnection(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open test db");
    // Waits up to five seconds for a lock held by another connection, such as that of an open
    // store, before reporting busy.
    sqlite3_busy_timeout(db, 5000);
  }
  ~SqliteConnection() { sqlite3_close(db); }
  void exec(const std::string& statement, int (*row)(void*, int, char**, char**) = nullptr,
            void* context = nullptr) {
    char* error = nullptr;
    if (sqlite3_exec(db, statement.c_str(), row, context, &error) != SQLITE_OK) {
      std::string text = error ? error : "?";
      // SQLite allocated the message, so it is copied first and then given back through SQLite's
      // own free.
      sqlite3_free(error);
      throw std::runtime_error("sql: " + text);
    }
  }
};

// Callback for sqlite3_exec, called once per row with the output string as context. Values "a" and
// null append "a|NULL|\n"; returning anything but 0 would abort the query.
int append_row(void* context, int columns, char** values, char**) {
  auto& out = *static_cast<std::string*>(context);
  for (int i = 0; i < columns; ++i) out += (values[i] ? values[i] : "NULL") + std::string("|");
  out += '\n';
  return 0;
}

std::string postgres_rows(postgres::Connection& db, const std::string& statement) {
  auto query = db.prepare(statement);
  std::string out;
  while (query.step()) {
    for (int i = 0; i < query.column_count(); ++i) {
      out += (query.is_null(i) ? std::string("NULL") : query.text(i)) + "|";
    }
    out += '\n';
  }
  return out;
}

// Expects one-column rows as printed above. In "a|\nbc|\n" the first newline is at 2, so one
// character from 0 is taken, then two from 3.
std::vector<std::string> lines_of(const std::string& rows) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < rows.size()) {
    std::size_t end = rows.find('\n', start);
    names.push_back(rows.substr(start, end - start - 1));  // without the trailing '|'
    start = end + 1;
  }
  return names;
}

}  // namespace

std::string database_snapshot(const std::string& location) {
  std::string out;
  if (names_postgres(location)) {
    postgres::Connection db(location);
    auto tables = postgres_rows(
        db, "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1");
    for (const auto& table : lines_of(tables)) {
      out += "== " + table + '\n';
      // Without an ORDER BY the row order is not guaranteed, so rows are sorted by their whole
      // text, which works for a table of any shape.
      out += postgres_rows(db, "SELECT * FROM " + table + " t ORDER BY t::text");
    }
    return out;
  }
  SqliteConnection db(location);
  std::string tables;
  db.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", append_row, &tables);
  for (const auto& table : lines_of(tables)) {
    out += "== " + table + '\n';
    db.exec("SELECT * FROM " + table + " ORDER BY rowid", append_row, &out);
  }
  return out;
}

void run_sql(const std::string& location, const std::string& statements) {
  if (names_postgres(location)) {
    postgres::Connection db(location);
    db.execute(statements);
    // Names written behind the service's back are folded as at its next start.
    postgres::refresh_folded_names(db);
    return;
  }
  // The temporary connection closes at the end of this statement, so no lock outlives the call.
  SqliteConnection(location).exec(statements);
}

std::string query_rows(const std::string& location, const std::string& statement) {
  if (names_postgres(location)) {
    postgres::Connection db(location);
    return postgres_rows(db, statement);
  }
  std::string out;
  SqliteConnection(location).exec(statement, append_row, &out);
  return out;
}

TestStore::TestStore()
    : folder_(fs::temp_directory_path() /
              ("tallyhold-store-" + std::to_string(std::random_device{}()))) {
  // The folder must exist first: SQLite creates a missing file but not a missing directory.
  fs::create_directories(folder_);
  database_ = std::make_unique<TestDatabase>(folder_);
  store_ = open_store(database_->location());
}

TestStore::~TestStore() {
  // The store goes first so that its connections are closed before the database is dropped and the
  // folder deleted. The error code overload keeps a failed removal from throwing out of the
  // destructor.
  store_.reset();
  database_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace tallyhold::testing
