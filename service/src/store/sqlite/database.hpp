#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyhold::sqlite {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One prepared statement; values are bound by position, never spliced into SQL.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
  Statement& bind(int index, double value);
  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, std::nullptr_t);
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Advances to the next row; false when there is none.
  bool step();
  // Runs a statement that yields no rows.
  void run();

  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  std::optional<int> optional_int(int column) const;
  std::optional<double> optional_real(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::optional<bool> optional_bool(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_;
};

// An open SQLite connection. It is not locked by SQLite itself: its owner
// lets one thread at a time use it.
class Database {
 public:
  explicit Database(const std::string& path);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // Runs one or more statements without parameters (schema, pragmas).
  void execute(const std::string& sql);
  std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

  // Makes a deterministic function of one text to SQL on this connection;
  // it yields NULL for NULL.
  using TextFunction = std::string (*)(std::string_view);
  void define_function(const char* name, TextFunction function);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tallyhold::sqlite
