#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "store/sql/sql_repository.hpp"
#include "store/sqlite/database.hpp"
#include "store/store.hpp"

namespace tallyhold::sqlite {

// A database file in WAL mode: one writing connection, used by one
// transaction at a time, and a pool of read-only connections for reads.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  void transaction(const std::function<void(Repository&)>& work) override;
  void read(const std::function<void(Repository&)>& work) override;
  std::size_t schema_version() const override;

 private:
  struct Reader {
    explicit Reader(const std::string& path);
    Database db;
    sql::SqlRepository repository;
  };
  std::unique_ptr<Reader> take_reader();
  void return_reader(std::unique_ptr<Reader> reader);

  std::string path_;
  std::mutex mutex_;
  Database db_;
  sql::SqlRepository repository_;
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Reader>> idle_readers_;
};

}  // namespace tallyhold::sqlite
