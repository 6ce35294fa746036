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
  // Work that writes. A store shared by several writers may roll it back
  // and run it again from the start when the database cannot order it with
  // concurrent ones, so work must not act outside the repository except in
  // ways a later run overwrites (such as filling in a reply).
  virtual void transaction(const std::function<void(Repository&)>& work) = 0;
  // Work that only reads: it sees one consistent snapshot and may run beside
  // other reads and the writer. A write attempted in it fails.
  virtual void read(const std::function<void(Repository&)>& work) = 0;
  // The schema version this build creates and writes.
  virtual std::size_t schema_version() const = 0;
};

// Whether a --db value names a PostgreSQL database (postgresql://...).
bool names_postgres(const std::string& location);

// Opens the store named by a path (SQLite) or a postgresql:// URL, and
// creates or migrates its schema.
std::unique_ptr<Store> open_store(const std::string& location);

}  // namespace tallyhold
