#include <stdexcept>

#include "store/sqlite/sqlite_store.hpp"
#include "store/store.hpp"

namespace tallyhold {

std::unique_ptr<Store> open_store(const std::string& location) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) {
    throw std::runtime_error("the PostgreSQL backend is not part of this build");
  }
  return std::make_unique<sqlite::SqliteStore>(location);
}

}  // namespace tallyhold
