#include "store/postgres/postgres_store.hpp"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "store/postgres/dialect.hpp"
#include "store/postgres/schema.hpp"

namespace tallyhold::postgres {

namespace {

// Connections one process opens at most; work beyond that waits its turn.
constexpr std::size_t kMaxConnections = 32;
// How often one piece of work is tried when PostgreSQL keeps refusing to
// order it with concurrent writers (or a pooled connection turns out dead).
constexpr int kMaxAttempts = 40;

const std::string kBeginWrite = "BEGIN ISOLATION LEVEL SERIALIZABLE";
const std::string kBeginRead = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";

// serialization_failure and deadlock_detected: the transaction was rolled
// back and may simply run again.
bool may_run_again(const std::string& sqlstate) {
  return sqlstate == "40001" || sqlstate == "40P01";
}

// A random pause that grows with each attempt (up to 50 ms), so that writers
// who collided do not collide again at once.
void pause_before(int attempt) {
  thread_local std::minstd_rand random{std::random_device{}()};
  const int ceiling = std::min(50'000, 500 << std::min(attempt, 7));
  std::uniform_int_distribution<int> micros(ceiling / 4, ceiling);
  std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
}

}  // namespace

// A pooled session lent to one piece of work; a broken connection is
// closed instead of going back to the pool.
class PostgresStore::Lease {
 public:
  explicit Lease(PostgresStore& store) : store_(store), session_(store.take()) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { store_.give_back(std::move(session_)); }
  Session* operator->() const { return session_.get(); }

 private:
  PostgresStore& store_;
  std::unique_ptr<Session> session_;
};

PostgresStore::Session::Session(const std::string& url) : db(url), repository(db, kDialect) {}

PostgresStore::PostgresStore(std::string url) : url_(std::move(url)) {
  Lease lease(*this);
  auto encoding = lease->db.prepare("SHOW server_encoding");
  if (!encoding.step() || encoding.text(0) != "UTF8") {
    throw Error(
        "the PostgreSQL database must use the UTF8 encoding (CREATE DATABASE ... "
        "ENCODING 'UTF8')");
  }
  migrate(lease->db);
  refresh_folded_names(lease->db);
}

PostgresStore::~PostgresStore() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

std::unique_ptr<PostgresStore::Session> PostgresStore::take() {
  {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !idle_.empty() || open_ < kMaxConnections; });
    if (!idle_.empty()) {
      auto session = std::move(idle_.back());
      idle_.pop_back();
      return session;
    }
    ++open_;
  }
  try {
    return std::make_unique<Session>(url_);
  } catch (...) {
    std::lock_guard lock(mutex_);
    --open_;
    freed_.notify_one();
    throw;
  }
}

void PostgresStore::give_back(std::unique_ptr<Session> session) {
  std::lock_guard lock(mutex_);
  if (session && !session->db.broken()) {
    idle_.push_back(std::move(session));
  } else {
    --open_;
  }
  freed_.notify_one();
}

PostgresStore::Outcome PostgresStore::attempt(const std::string& begin,
                                              const std::function<void(Repository&)>& work,
                                              bool last_attempt) {
  Lease lease(*this);
  Connection& db = lease->db;
  db.forget_failures();
  bool begun = false;
  try {
    db.execute(begin);
    begun = true;
    work(lease->repository);
    db.execute("COMMIT");
    return Outcome::Done;
  } catch (...) {
    // After a failed COMMIT there is nothing left to roll back; that is harmless.
    if (!db.broken()) db.execute_quietly("ROLLBACK");
    // A pooled connection that died while idle fails at BEGIN: nothing ran yet.
    bool stale = !begun && db.broken();
    if (last_attempt || !(stale || may_run_again(db.first_failure()))) throw;
    return Outcome::TryAgain;
  }
}

void PostgresStore::run(const std::string& begin, const std::function<void(Repository&)>& work) {
  for (int attempt_number = 1;; ++attempt_number) {
    if (attempt(begin, work, attempt_number == kMaxAttempts) == Outcome::Done) return;
    pause_before(attempt_number);
  }
}

void PostgresStore::transaction(const std::function<void(Repository&)>& work) {
  run(kBeginWrite, work);
}

void PostgresStore::read(const std::function<void(Repository&)>& work) { run(kBeginRead, work); }

std::size_t PostgresStore::schema_version() const { return postgres::schema_version(); }

}  // namespace tallyhold::postgres
