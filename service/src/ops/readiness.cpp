/*
 * Tests the store by doing real work in a transaction, and reduces a failure to a short reason.
 * ReadinessCheck keeps the last result and calls readiness_problem again only once kInterval has
 * passed; readiness_reason works on the text that comes out.
 */
#include "ops/readiness.hpp"

#include <stdexcept>

#include "domain/text.hpp"
#include "http/access_log.hpp"

namespace tallyhold {

namespace {
struct NotReady : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace

std::optional<std::string> readiness_problem(Store& store) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  try {
    store.transaction([&](Repository& repo) {
      const std::size_t stored = repo.stored_schema_version();
      if (stored != store.schema_version()) {
        // Thrown inside the transaction so that the probe row is not touched under a foreign
        // schema; the catch below turns it into the result.
        throw NotReady("the database holds schema version " + std::to_string(stored) +
                       ", this service writes version " + std::to_string(store.schema_version()));
      }
      repo.touch_readiness_probe(now);
    });
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

std::string readiness_reason(const std::string& problem) {
  const std::string text = text::lower(problem);
  auto says = [&](std::string_view part) { return text.find(part) != std::string::npos; };
  // Order matters: the first match wins, and this text must pass before the broader words below
  // are tried.
  if (says("schema version")) return problem;  // our own text, naming only numbers
  if (says("disk is full") || says("no space left")) return "the disk is full";
  if (says("readonly") || says("read-only")) return "the database is read-only";
  if (says("connect") || says("connection") || says("does not exist") || says("unable to open") ||
      says("terminating")) {
    return "the database cannot be reached";
  }
  return "the database refused a write";
}

std::optional<std::string> ReadinessCheck::problem(Store& store) {
  // Held during the check too, so probes arriving together wait and share one result.
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (!checked_ || now - *checked_ >= kInterval) {
    auto found = readiness_problem(store);
    // Compared with the last result, so a lasting problem is logged once, and again if it returns
    // after a recovery.
    if (found && found != problem_) log_error("not ready: " + *found);
    problem_ = std::move(found);
    checked_ = now;
  }
  return problem_;
}

}  // namespace tallyhold
