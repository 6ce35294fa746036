#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyhold::sql {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One prepared statement of a database backend. Values are bound by position
// (from 1), never spliced into the SQL; columns are read from 0.
class Statement {
 public:
  virtual ~Statement() = default;
  virtual void bind_integer(int index, std::int64_t value) = 0;
  virtual void bind_real(int index, double value) = 0;
  virtual void bind_text(int index, const std::string& value) = 0;
  virtual void bind_null(int index) = 0;
  // Runs the statement on the first call; then moves to the next row. False
  // when there is no row (left).
  virtual bool step() = 0;
  virtual int column_count() const = 0;
  virtual bool is_null(int column) const = 0;
  virtual std::int64_t integer(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual std::string text(int column) const = 0;
};

// A statement with typed binding and reading, as the repository uses it.
class Query {
 public:
  explicit Query(std::unique_ptr<Statement> statement) : statement_(std::move(statement)) {}

  Query& bind(int index, std::int64_t value) {
    statement_->bind_integer(index, value);
    return *this;
  }
  Query& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Query& bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
  Query& bind(int index, double value) {
    statement_->bind_real(index, value);
    return *this;
  }
  Query& bind(int index, const std::string& value) {
    statement_->bind_text(index, value);
    return *this;
  }
  Query& bind(int index, std::nullptr_t) {
    statement_->bind_null(index);
    return *this;
  }
  template <typename T>
  Query& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  bool step() { return statement_->step(); }
  // Runs a statement whose rows, if any, are not needed.
  void run() {
    while (step()) {
    }
  }

  int column_count() const { return statement_->column_count(); }
  bool is_null(int column) const { return statement_->is_null(column); }
  std::int64_t integer(int column) const { return statement_->integer(column); }
  double real(int column) const { return statement_->real(column); }
  std::string text(int column) const { return statement_->text(column); }

  std::optional<std::int64_t> optional_integer(int column) const {
    if (is_null(column)) return std::nullopt;
    return integer(column);
  }
  std::optional<int> optional_int(int column) const {
    if (is_null(column)) return std::nullopt;
    return static_cast<int>(integer(column));
  }
  std::optional<double> optional_real(int column) const {
    if (is_null(column)) return std::nullopt;
    return real(column);
  }
  std::optional<std::string> optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
  }
  std::optional<bool> optional_bool(int column) const {
    if (is_null(column)) return std::nullopt;
    return integer(column) != 0;
  }

 private:
  std::unique_ptr<Statement> statement_;
};

// An open database connection, used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // Prepares one statement. Its SQL marks values with `?`.
  Query prepare(std::string_view sql) { return Query(statement(sql)); }
  // Runs one or more statements without values (schema, settings).
  virtual void execute(const std::string& sql) = 0;

 protected:
  virtual std::unique_ptr<Statement> statement(std::string_view sql) = 0;
};

}  // namespace tallyhold::sql
