#include "store/sqlite/sqlite_store.hpp"

#include "store/sqlite/schema.hpp"

namespace tallyhold::sqlite {

SqliteStore::SqliteStore(const std::string& path) : db_(path), repository_(db_) {
  db_.execute("PRAGMA journal_mode = WAL");
  db_.execute("PRAGMA synchronous = FULL");
  db_.execute("PRAGMA foreign_keys = ON");
  migrate(db_);
}

void SqliteStore::transaction(const std::function<void(Repository&)>& work) {
  std::lock_guard lock(mutex_);
  db_.execute("BEGIN IMMEDIATE");
  try {
    work(repository_);
    db_.execute("COMMIT");
  } catch (...) {
    db_.execute("ROLLBACK");
    throw;
  }
}

}  // namespace tallyhold::sqlite
