#include "store/postgres/postgres_store.hpp"
#include "store/sqlite/database.hpp"
#include "store/sqlite/sqlite_store.hpp"
#include "store/store.hpp"

namespace tallyhold {

bool names_postgres(const std::string& location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<Store> open_store(const std::string& location) {
  if (names_postgres(location)) return std::make_unique<postgres::PostgresStore>(location);
  // Refused here rather than at the first write a client sends: a service
  // that can only read would answer every change with an error.
  sqlite::Database(location).expect_writable(location);
  return std::make_unique<sqlite::SqliteStore>(location);
}

}  // namespace tallyhold
