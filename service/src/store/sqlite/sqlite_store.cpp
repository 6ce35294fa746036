/*
 * Runs work as transactions on a SQLite database: writes take turns on one connection under a
 * mutex, while each read borrows a connection from a pool and gives it back afterwards, also when
 * the work throws. The pool starts empty and grows to the largest number of reads that ran at
 * once.
 */
#include "store/sqlite/sqlite_store.hpp"

#include "domain/case_fold.hpp"
#include "store/sqlite/dialect.hpp"
#include "store/sqlite/schema.hpp"

namespace tallyhold::sqlite {

namespace {
// A private in-memory database cannot be shared between connections.
bool shareable(const std::string& path) {
  return !path.empty() && path != ":memory:" && !path.starts_with("file::memory:");
}

// SQL functions every connection offers: casefold(text) for name searches.
void define_functions(Database& db) { db.define_function("casefold", text::case_fold); }
}  // namespace

SqliteStore::SqliteStore(const std::string& path)
    : path_(path), db_(path), repository_(db_, kDialect) {
  db_.execute("PRAGMA journal_mode = WAL");
  db_.execute("PRAGMA synchronous = FULL");
  db_.execute("PRAGMA foreign_keys = ON");
  define_functions(db_);
  // Comes after foreign_keys is turned on, since migrate restores the setting it finds.
  migrate(db_);
}

SqliteStore::~SqliteStore() {
  // Readers close first, so the writer's close can checkpoint the WAL into the file.
  std::lock_guard lock(readers_mutex_);
  idle_readers_.clear();
}

SqliteStore::Reader::Reader(const std::string& path) : db(path), repository(db, kDialect) {
  db.execute("PRAGMA query_only = ON");
  define_functions(db);
}

void SqliteStore::transaction(const std::function<void(Repository&)>& work) {
  std::lock_guard lock(mutex_);
  db_.execute("BEGIN IMMEDIATE");
  try {
    work(repository_);
    db_.execute("COMMIT");
  } catch (...) {
    db_.rollback();
    throw;
  }
}

std::unique_ptr<SqliteStore::Reader> SqliteStore::take_reader() {
  {
    // The lock ends with this block, so opening a new connection below does not hold up other
    // readers.
    std::lock_guard lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      auto reader = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return reader;
    }
  }
  return std::make_unique<Reader>(path_);
}

void SqliteStore::return_reader(std::unique_ptr<Reader> reader) {
  std::lock_guard lock(readers_mutex_);
  idle_readers_.push_back(std::move(reader));
}

void SqliteStore::read(const std::function<void(Repository&)>& work) {
  if (!shareable(path_)) {
    // A second connection would not see this database, so reads take turns with writes on the
    // writer's own.
    transaction(work);
    return;
  }
  auto reader = take_reader();
  // A plain BEGIN takes no write lock. In WAL mode the snapshot is fixed by the first query, and
  // later commits stay unseen.
  reader->db.execute("BEGIN");
  try {
    work(reader->repository);
    reader->db.execute("COMMIT");
  } catch (...) {
    reader->db.rollback();
    return_reader(std::move(reader));
    throw;
  }
  return_reader(std::move(reader));
}

std::size_t SqliteStore::schema_version() const { return sqlite::schema_version(); }

}  // namespace tallyhold::sqlite
