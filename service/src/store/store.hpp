#pragma once
#include <functional>
#include <memory>
#include <string>

#include "store/repository.hpp"

namespace tallyhold {

// A database the service keeps its data in. Work runs as one transaction:
// committed when it returns, rolled back when it throws.
class Store {
 public:
  virtual ~Store() = default;
  virtual void transaction(const std::function<void(Repository&)>& work) = 0;
  // Work that only reads: it sees one consistent snapshot and may run beside
  // other reads and the writer. A write attempted in it fails.
  virtual void read(const std::function<void(Repository&)>& work) = 0;
};

// Opens the store named by a path (SQLite) and creates or migrates its schema.
std::unique_ptr<Store> open_store(const std::string& location);

}  // namespace tallyhold
