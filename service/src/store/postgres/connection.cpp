#include "store/postgres/connection.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace tallyhold::postgres {

namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

Result own(PGresult* result) { return Result(result, PQclear); }

bool succeeded(const PGresult* result) {
  switch (PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
      return true;
    default:
      return false;
  }
}

// A statement's values go to the server as text; rows come back as text.
class Statement final : public sql::Statement {
 public:
  Statement(Connection& db, const Connection::Prepared& prepared)
      : db_(db), prepared_(prepared), values_(static_cast<std::size_t>(prepared.parameters)) {}

  void bind_integer(int index, std::int64_t value) override { slot(index) = std::to_string(value); }
  void bind_real(int index, double value) override {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;  // shortest exact form
    slot(index) = std::string(text, end);
  }
  void bind_text(int index, const std::string& value) override {
    // PostgreSQL's text cannot hold U+0000, and libpq would cut the value there.
    if (value.find('\0') != std::string::npos) {
      throw Error("a text with the character U+0000 cannot be stored in PostgreSQL");
    }
    slot(index) = value;
  }
  void bind_null(int index) override { slot(index) = std::nullopt; }

  bool step() override {
    if (!result_) {
      result_ = db_.run(prepared_, values_);
      row_ = 0;
    } else {
      ++row_;
    }
    return row_ < PQntuples(result_.get());
  }

  int column_count() const override { return result_ ? PQnfields(result_.get()) : 0; }
  bool is_null(int column) const override { return PQgetisnull(result_.get(), row_, column) != 0; }
  std::int64_t integer(int column) const override {
    std::int64_t value = 0;
    const char* text = PQgetvalue(result_.get(), row_, column);
    auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    if (error != std::errc{}) throw Error(std::string("not an integer: ") + text);
    return value;
  }
  double real(int column) const override {
    double value = 0;
    const char* text = PQgetvalue(result_.get(), row_, column);
    auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    if (error != std::errc{}) throw Error(std::string("not a number: ") + text);
    return value;
  }
  std::string text(int column) const override {
    return std::string(PQgetvalue(result_.get(), row_, column),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row_, column)));
  }

 private:
  std::optional<std::string>& slot(int index) {
    if (index < 1 || index > prepared_.parameters) throw Error("no such parameter");
    return values_[static_cast<std::size_t>(index - 1)];
  }

  Connection& db_;
  const Connection::Prepared& prepared_;
  std::vector<std::optional<std::string>> values_;
  Result result_{nullptr, PQclear};
  int row_ = 0;
};

}  // namespace

NumberedSql number_placeholders(std::string_view sql) {
  NumberedSql out;
  out.text.reserve(sql.size() + 16);
  char quote = 0;  // the quote character while inside '...' or "..."
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      out.text += c;
      if (c == quote) quote = 0;  // a doubled quote reopens at once
    } else if (c == '\'' || c == '"') {
      quote = c;
      out.text += c;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t end = sql.find('\n', i);
      if (end == std::string_view::npos) end = sql.size();
      out.text.append(sql.substr(i, end - i));
      i = end - 1;
    } else if (c == '?') {
      out.text += '$' + std::to_string(++out.parameters);
    } else {
      out.text += c;
    }
  }
  return out;
}

std::string redacted_url(std::string_view url) {
  std::string out(url);
  // postgresql://user:password@host/...
  if (auto scheme = out.find("://"); scheme != std::string::npos) {
    std::size_t start = scheme + 3;
    std::size_t at = out.find('@', start);
    std::size_t slash = out.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ...?password=secret&...
  for (std::size_t at = out.find("password="); at != std::string::npos;
       at = out.find("password=", at + 1)) {
    if (at > 0 && out[at - 1] != '?' && out[at - 1] != '&') continue;
    std::size_t start = at + 9;
    std::size_t end = out.find('&', start);
    out.replace(start, (end == std::string::npos ? out.size() : end) - start, "***");
  }
  return out;
}

Connection::Connection(const std::string& url) {
  // Later entries win over the URL's own; earlier ones are defaults it may override.
  const char* keys[] = {"application_name", "connect_timeout", "dbname", "client_encoding",
                        nullptr};
  const char* values[] = {"tallyhold-service", "10", url.c_str(), "UTF8", nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    PQfinish(conn_);
    conn_ = nullptr;
    throw Error("cannot connect to PostgreSQL at " + redacted_url(url) + ": " + message);
  }
}

Connection::~Connection() { PQfinish(conn_); }

bool Connection::broken() const { return PQstatus(conn_) != CONNECTION_OK; }

void Connection::fail(PGresult* result, std::string_view what) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string code = state ? state : "";
  std::string message = primary ? primary : PQerrorMessage(conn_);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  if (first_failure_.empty()) first_failure_ = code.empty() ? "?" : code;
  throw Error(std::string(what) + ": " + message, code);
}

void Connection::execute(const std::string& sql) {
  auto result = own(PQexec(conn_, sql.c_str()));
  if (!result || !succeeded(result.get())) fail(result.get(), "sql");
}

void Connection::execute_quietly(const std::string& sql) noexcept {
  PQclear(PQexec(conn_, sql.c_str()));
}

const Connection::Prepared& Connection::prepared(std::string_view sql) {
  std::string key(sql);
  if (auto found = prepared_.find(key); found != prepared_.end()) return found->second;
  NumberedSql numbered = number_placeholders(sql);
  Prepared statement{"s" + std::to_string(prepared_.size() + 1), numbered.parameters};
  auto result = own(PQprepare(conn_, statement.name.c_str(), numbered.text.c_str(),
                              numbered.parameters, nullptr));
  if (!result || !succeeded(result.get())) fail(result.get(), "prepare");
  return prepared_.emplace(std::move(key), std::move(statement)).first->second;
}

std::unique_ptr<PGresult, void (*)(PGresult*)> Connection::run(
    const Prepared& statement, const std::vector<std::optional<std::string>>& values) {
  std::vector<const char*> pointers;
  pointers.reserve(values.size());
  for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
  auto result = own(PQexecPrepared(conn_, statement.name.c_str(), static_cast<int>(pointers.size()),
                                   pointers.data(), nullptr, nullptr, 0));
  if (!result || !succeeded(result.get())) fail(result.get(), "sql");
  return result;
}

std::unique_ptr<sql::Statement> Connection::statement(std::string_view sql) {
  return std::make_unique<Statement>(*this, prepared(sql));
}

}  // namespace tallyhold::postgres
