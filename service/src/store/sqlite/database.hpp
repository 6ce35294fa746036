#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/sql/statement.hpp"

namespace tallyhold::sqlite {

struct Error : sql::Error {
  using sql::Error::Error;
};

class Database;

// One prepared statement. One taken from a Database's cache goes back to it,
// reset, when this ends.
class Statement final : public sql::Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(sqlite3* db, sqlite3_stmt* prepared, Database& cache, std::string sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() override;

  void bind_integer(int index, std::int64_t value) override;
  void bind_real(int index, double value) override;
  void bind_text(int index, const std::string& value) override;
  void bind_null(int index) override;
  bool step() override;
  int column_count() const override;
  bool is_null(int column) const override;
  std::int64_t integer(int column) const override;
  double real(int column) const override;
  std::string text(int column) const override;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_;
  Database* cache_ = nullptr;
  std::string sql_;
};

// An open SQLite connection. It is not locked by SQLite itself: its owner
// lets one thread at a time use it.
class Database final : public sql::Connection {
 public:
  explicit Database(const std::string& path);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() override;

  void execute(const std::string& sql) override;
  // Ends the transaction under way, if any, and never throws: it runs after
  // a failure, whose own error is the one worth reporting (SQLite may already
  // have rolled back by itself, after a full disk for one).
  void rollback() noexcept;
  // Throws unless a write can be committed: the file, its folder (for the
  // journal) and the file system must all take writes.
  void expect_writable(const std::string& path);

  // Makes a deterministic function of one text to SQL on this connection;
  // it yields NULL for NULL.
  using TextFunction = std::string (*)(std::string_view);
  void define_function(const char* name, TextFunction function);

 protected:
  std::unique_ptr<sql::Statement> statement(std::string_view sql) override;

 private:
  friend class Statement;
  void give_back(std::string sql, sqlite3_stmt* prepared) noexcept;

  sqlite3* db_ = nullptr;
  // Prepared statements not in use, by their SQL: preparing costs more than
  // running most of the service's statements. One in use is taken out, so
  // the same SQL used twice at once gets a second statement.
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle_;
  std::size_t idle_count_ = 0;
};

}  // namespace tallyhold::sqlite
