#include "store/postgres/postgres_store.hpp"
#include "store/sqlite/sqlite_store.hpp"
#include "store/store.hpp"

namespace tallyhold {

bool names_postgres(const std::string& location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<Store> open_store(const std::string& location) {
  if (names_postgres(location)) return std::make_unique<postgres::PostgresStore>(location);
  return std::make_unique<sqlite::SqliteStore>(location);
}

}  // namespace tallyhold
