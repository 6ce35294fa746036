#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace tallyhold {

// What the process knows of itself for the metrics page.
struct ProcessFigures {
  std::uint64_t resident_bytes = 0;
  std::uint64_t open_descriptors = 0;
  std::uint64_t max_descriptors = 0;
  std::uint64_t reply_cache_bytes = 0;  // held by the reply cache
};

// The figures operators watch, counted by every worker: requests by route
// pattern, method and status, their latency, time spent in the database and
// sign-ins. One per server; safe to use from any thread.
class Metrics {
 public:
  // Upper bounds of the latency buckets, in seconds (the last is +Inf).
  static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1,    2.5,   5};

  void count_request(std::string_view route, std::string_view method, int status, double seconds);
  void add_database_time(double seconds);
  // step: "started" (sent to the provider), "returned" (back from it) or
  // "finished" (a session was given).
  void count_sign_in(std::string_view provider, std::string_view step);
  // How a list read tagged by its revision was answered: "not_modified"
  // (304), "kept" (from the reply cache) or "built".
  void count_list_read(std::string_view answer);

  // The Prometheus text exposition (version 0.0.4) of everything counted and
  // of the gauges given.
  std::string prometheus_text(std::size_t open_connections, const ProcessFigures& process) const;

 private:
  struct Latency {
    std::array<std::uint64_t, kBuckets.size()> buckets{};  // not cumulative
    std::uint64_t count = 0;
    double sum = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, int>, std::uint64_t> requests_;
  std::map<std::string, Latency> latency_;
  std::uint64_t database_transactions_ = 0;
  double database_seconds_ = 0;
  std::map<std::pair<std::string, std::string>, std::uint64_t> sign_ins_;
  std::map<std::string, std::uint64_t, std::less<>> list_reads_;
};

// A route as it is registered, made readable as a label:
// "/api/v1/orgs/([^/]+)/stock\.csv" becomes "/api/v1/orgs/{id}/stock.csv".
std::string route_label(std::string_view pattern);

// The figures of this process from /proc (zero where it cannot be read).
ProcessFigures read_process_figures();

}  // namespace tallyhold
