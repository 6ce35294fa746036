#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/sql/statement.hpp"

struct pg_conn;
struct pg_result;

namespace tallyhold::postgres {

struct Error : sql::Error {
  Error(const std::string& message, std::string sqlstate = {})
      : sql::Error(message), sqlstate(std::move(sqlstate)) {}
  std::string sqlstate;  // PostgreSQL's five-character error code, when it gave one
};

// The SQL with each `?` outside quotes and comments numbered as $1, $2, ...,
// and how many there were.
struct NumberedSql {
  std::string text;
  int parameters = 0;
};
NumberedSql number_placeholders(std::string_view sql);

// The connection URL as it may be shown: any password replaced by "***".
std::string redacted_url(std::string_view url);

// One libpq connection, used by one thread at a time. Statements are
// prepared on the server once per connection and reused by their SQL text.
class Connection final : public sql::Connection {
 public:
  explicit Connection(const std::string& url);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() override;

  void execute(const std::string& sql) override;
  // Runs a statement, ignoring any failure (ROLLBACK after an error).
  void execute_quietly(const std::string& sql) noexcept;
  bool broken() const;

  // The error code of the first statement that failed since the last
  // forget_failures(), or "" when none did. A transaction's fate is decided
  // by it even when the caller swallowed the failure.
  const std::string& first_failure() const { return first_failure_; }
  void forget_failures() { first_failure_.clear(); }

  struct Prepared {
    std::string name;
    int parameters = 0;
  };
  // Sends the values (NULL for none) to a prepared statement; the result
  // holds every row.
  std::unique_ptr<pg_result, void (*)(pg_result*)> run(
      const Prepared& statement, const std::vector<std::optional<std::string>>& values);

 protected:
  std::unique_ptr<sql::Statement> statement(std::string_view sql) override;

 private:
  const Prepared& prepared(std::string_view sql);
  [[noreturn]] void fail(pg_result* result, std::string_view what);

  pg_conn* conn_ = nullptr;
  std::unordered_map<std::string, Prepared> prepared_;
  std::string first_failure_;
};

}  // namespace tallyhold::postgres
