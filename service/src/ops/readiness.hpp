#pragma once
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "store/store.hpp"

namespace tallyhold {

// Why the store cannot take writes now, as a short text for operators, or
// nullopt when it can: it answers, holds the schema this build writes, and a
// small write commits.
std::optional<std::string> readiness_problem(Store& store);

// The short reason a readiness problem is shown with: what kind of fault,
// never the database's own message (which may name hosts or files).
std::string readiness_reason(const std::string& problem);

// The readiness of one process, checked at most once per kInterval: a flood
// of probes cannot become a flood of writes. A new problem is logged once,
// with the database's own message.
class ReadinessCheck {
 public:
  static constexpr std::chrono::seconds kInterval{1};
  std::optional<std::string> problem(Store& store);

 private:
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> checked_;
  std::optional<std::string> problem_;
};

}  // namespace tallyhold
