#pragma once
#include <mutex>

#include "store/sqlite/database.hpp"
#include "store/sqlite/sqlite_repository.hpp"
#include "store/store.hpp"

namespace tallyhold::sqlite {

// One connection in WAL mode; transactions run one at a time.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path);
  void transaction(const std::function<void(Repository&)>& work) override;

 private:
  std::mutex mutex_;
  Database db_;
  SqliteRepository repository_;
};

}  // namespace tallyhold::sqlite
