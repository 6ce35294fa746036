#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/postgres/connection.hpp"
#include "store/sql/sql_repository.hpp"
#include "store/store.hpp"

namespace tallyhold::postgres {

// A PostgreSQL database shared by any number of service processes. Each
// thread's work gets a pooled connection of its own. Writes are serialisable
// transactions, run again from the start when PostgreSQL cannot order them
// with concurrent ones; reads see one snapshot and cannot write.
class PostgresStore final : public Store {
 public:
  // Connects, checks the database and creates or migrates its schema.
  explicit PostgresStore(std::string url);
  ~PostgresStore() override;
  void transaction(const std::function<void(Repository&)>& work) override;
  void read(const std::function<void(Repository&)>& work) override;
  std::size_t schema_version() const override;

 private:
  struct Session {
    explicit Session(const std::string& url);
    Connection db;
    sql::SqlRepository repository;
  };
  class Lease;
  enum class Outcome { Done, TryAgain };

  void run(const std::string& begin, const std::function<void(Repository&)>& work);
  Outcome attempt(const std::string& begin, const std::function<void(Repository&)>& work,
                  bool last_attempt);
  std::unique_ptr<Session> take();
  void give_back(std::unique_ptr<Session> session);

  std::string url_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Session>> idle_;
  std::size_t open_ = 0;  // idle and lent out
};

}  // namespace tallyhold::postgres
