/*
 * Runs SQL on a SQLite connection and keeps prepared statements for reuse. Database::statement
 * hands out an idle statement with the same SQL text or prepares a new one; the Statement wrapper
 * binds, steps and reads it, and its destructor passes it back through give_back. Each Statement
 * from the cache must therefore be destroyed before its Database. SQLite failures in preparing,
 * binding and stepping become Error exceptions.
 */
#include "store/sqlite/database.hpp"

namespace tallyhold::sqlite {

namespace {
// SQLite keeps the message of the latest call only, so call this before anything else uses the
// connection.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw Error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void call_text_function(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  auto function = reinterpret_cast<Database::TextFunction>(sqlite3_user_data(context));
  // The text must be fetched before its byte count, since fetching may convert the value and
  // change its length.
  const auto* bytes = sqlite3_value_text(args[0]);
  std::string_view text(reinterpret_cast<const char*>(bytes),
                        static_cast<std::size_t>(sqlite3_value_bytes(args[0])));
  try {
    std::string result = function(text);
    sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
  } catch (...) {
    // An exception must not unwind through SQLite's C frames, so whatever the function throws
    // becomes an out-of-memory error of the query.
    sqlite3_result_error_nomem(context);
  }
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), statement_(nullptr) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
      SQLITE_OK) {
    fail(db, "prepare");
  }
}

Statement::Statement(sqlite3* db, sqlite3_stmt* prepared, Database& cache, std::string sql)
    : db_(db), statement_(prepared), cache_(&cache), sql_(std::move(sql)) {}

Statement::~Statement() {
  if (cache_) {
    cache_->give_back(std::move(sql_), statement_);
  } else {
    sqlite3_finalize(statement_);
  }
}

void Statement::bind_integer(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail(db_, "bind");
}

void Statement::bind_real(int index, double value) {
  if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) fail(db_, "bind");
}

void Statement::bind_text(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone by the time
  // step() runs.
  if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
}

void Statement::bind_null(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail(db_, "bind");
}

bool Statement::step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

int Statement::column_count() const { return sqlite3_column_count(statement_); }

// Ask this before reading the column: after a type conversion SQLite no longer defines the
// column's type. A NULL read without asking comes back as 0 or an empty string.
bool Statement::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::text(int column) const {
  const auto* bytes = sqlite3_column_text(statement_, column);
  if (!bytes) return {};
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

Database::Database(const std::string& path) {
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still leaves a handle, which holds the message and must be closed here
    // because the destructor won't run.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw Error("cannot open database " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() {
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so the idle
  // ones go first.
  for (auto& [sql, statements] : idle_) {
    for (auto* statement : statements) sqlite3_finalize(statement);
  }
  sqlite3_close(db_);
}

namespace {
// Enough for every statement the service writes; SQL built with other text
// in it is not kept past this.
constexpr std::size_t kMostIdleStatements = 512;
}  // namespace

std::unique_ptr<sql::Statement> Database::statement(std::string_view sql) {
  std::string key(sql);
  // A statement leaves the cache while in use. If two queries with the same text are alive at
  // once, the second finds the list empty and prepares its own; afterwards both are idle and count
  // as two.
  if (auto found = idle_.find(key); found != idle_.end() && !found->second.empty()) {
    sqlite3_stmt* prepared = found->second.back();
    found->second.pop_back();
    --idle_count_;
    return std::make_unique<Statement>(db_, prepared, *this, std::move(key));
  }
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &prepared, nullptr) != SQLITE_OK) {
    fail(db_, "prepare");
  }
  return std::make_unique<Statement>(db_, prepared, *this, std::move(key));
}

void Database::give_back(std::string sql, sqlite3_stmt* prepared) noexcept {
  // The reset ends a run that stopped before its last row, and with it the read it held open. It
  // keeps bound values, so these are cleared separately and the next user starts with NULLs.
  sqlite3_reset(prepared);
  sqlite3_clear_bindings(prepared);
  if (idle_count_ >= kMostIdleStatements) {
    sqlite3_finalize(prepared);
    return;
  }
  try {
    // The count rises only after the push succeeds. If the push throws, an empty list may stay
    // under the key, which statement() treats as not found.
    idle_[std::move(sql)].push_back(prepared);
    ++idle_count_;
  } catch (...) {
    sqlite3_finalize(prepared);
  }
}

void Database::execute(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw Error("sql: " + text);
  }
}

void Database::rollback() noexcept {
  // Autocommit is on when no transaction is open, and then there is nothing to undo.
  if (sqlite3_get_autocommit(db_)) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::expect_writable(const std::string& path) {
  auto refuse = [&](const std::string& why) {
    throw Error("cannot write the database " + path + ": " + why +
                " (the service writes to the file and creates its journal files beside it)");
  };
  if (sqlite3_db_readonly(db_, "main") == 1) refuse("the file is read-only");
  // Writing the schema version back as it is makes a real write to commit.
  try {
    std::int64_t version = 0;
    if (auto query = statement("PRAGMA user_version"); query->step()) version = query->integer(0);
    execute("BEGIN IMMEDIATE");
    execute("PRAGMA user_version = " + std::to_string(version));
    execute("COMMIT");
  } catch (const Error&) {
    rollback();
    refuse(sqlite3_errmsg(db_));
  }
}

void Database::define_function(const char* name, TextFunction function) {
  // SQLITE_DETERMINISTIC promises the same result for the same text, which lets SQLite use the
  // function in indexes. A function that breaks this would leave such an index wrong.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db_, name, 1, kFlags, reinterpret_cast<void*>(function),
                                 call_text_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(db_, "define function");
  }
}

}  // namespace tallyhold::sqlite
