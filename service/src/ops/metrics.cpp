/*
 * Counts events in maps and totals under one mutex, and renders them as Prometheus text on
 * request. The count and add methods each take the lock for a short update; prometheus_text takes
 * the same lock and walks everything, adding the connection count and process figures its caller
 * passes in. Latency is stored per bucket and summed into cumulative buckets only when rendered.
 * The two free functions use none of this state: one makes a route pattern readable, the other
 * reads figures from the system.
 */
#include "ops/metrics.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace tallyhold {

namespace {

// A label value: backslash, double quote and line feed escaped.
std::string label(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// 0.0025 becomes "0.0025" with a point everywhere. 32 characters are enough for any double in this
// form.
std::string number(double value) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "NaN";
}

// Called once per metric, ahead of its samples: the format wants one HELP and one TYPE line for a
// name, however many label sets follow.
void header(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

}  // namespace

void Metrics::count_request(std::string_view route, std::string_view method, int status,
                            double seconds) {
  std::lock_guard lock(mutex_);
  // A label set seen for the first time starts at zero and becomes 1 here. Entries are not
  // removed, so the maps grow with the number of distinct values; callers should pass route
  // patterns, not raw paths.
  ++requests_[{std::string(route), std::string(method), status}];
  auto& latency = latency_[std::string(route)];
  // Finds the first bound not below the measured time, so a time equal to a bound falls into that
  // bucket, as "le" demands. 0.003 s goes to index 2, the bucket up to 0.005. A time of 7 s is
  // above the last bound and enters no bucket, only count and sum, from which +Inf is written
  // later.
  auto bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  if (bucket != kBuckets.end()) ++latency.buckets[bucket - kBuckets.begin()];
  ++latency.count;
  latency.sum += seconds;
}

void Metrics::add_database_time(double seconds) {
  std::lock_guard lock(mutex_);
  ++database_transactions_;
  database_seconds_ += seconds;
}

void Metrics::count_sign_in(std::string_view provider, std::string_view step) {
  std::lock_guard lock(mutex_);
  ++sign_ins_[{std::string(provider), std::string(step)}];
}

void Metrics::count_list_read(std::string_view answer) {
  std::lock_guard lock(mutex_);
  // The map's transparent comparison looks up the string_view directly; a std::string is built
  // only the first time an answer is seen.
  auto found = list_reads_.find(answer);
  if (found == list_reads_.end()) found = list_reads_.emplace(std::string(answer), 0).first;
  ++found->second;
}

std::string Metrics::prometheus_text(std::size_t open_connections,
                                     const ProcessFigures& process) const {
  std::string out;
  // Held until the text is complete, so all counters come from one moment and a histogram's
  // buckets agree with its count. Counting threads wait meanwhile.
  std::lock_guard lock(mutex_);
  header(out, "tallyhold_http_requests_total", "counter",
         "Requests answered, by route pattern, method and status.");
  for (const auto& [key, count] : requests_) {
    const auto& [route, method, status] = key;
    out += "tallyhold_http_requests_total{route=\"" + label(route) + "\",method=\"" +
           label(method) + "\",status=\"" + std::to_string(status) + "\"} " +
           std::to_string(count) + "\n";
  }
  header(out, "tallyhold_http_request_duration_seconds", "histogram",
         "Time from a request's arrival to its answer, by route pattern.");
  for (const auto& [route, latency] : latency_) {
    const std::string name = "tallyhold_http_request_duration_seconds";
    const std::string route_label = "route=\"" + label(route) + "\"";
    // Prometheus buckets include all smaller ones, while the stored ones do not overlap. With 2, 0
    // and 3 stored in the first three, the lines read 2, 2 and 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      cumulative += latency.buckets[i];
      out += name + "_bucket{" + route_label + ",le=\"" + number(kBuckets[i]) + "\"} " +
             std::to_string(cumulative) + "\n";
    }
    // The total count serves as the +Inf bucket, which takes in times above the last bound and so
    // equals the _count line below.
    out +=
        name + "_bucket{" + route_label + ",le=\"+Inf\"} " + std::to_string(latency.count) + "\n";
    out += name + "_sum{" + route_label + "} " + number(latency.sum) + "\n";
    out += name + "_count{" + route_label + "} " + std::to_string(latency.count) + "\n";
  }
  header(out, "tallyhold_open_connections", "gauge", "Client connections open now.");
  out += "tallyhold_open_connections " + std::to_string(open_connections) + "\n";
  header(out, "tallyhold_database_seconds_total", "counter",
         "Time spent in database transactions of requests.");
  out += "tallyhold_database_seconds_total " + number(database_seconds_) + "\n";
  header(out, "tallyhold_database_transactions_total", "counter",
         "Database transactions of requests.");
  out += "tallyhold_database_transactions_total " + std::to_string(database_transactions_) + "\n";
  header(out, "tallyhold_sign_ins_total", "counter",
         "Sign-ins by provider and step: started, returned, finished (a session was given).");
  for (const auto& [key, count] : sign_ins_) {
    out += "tallyhold_sign_ins_total{provider=\"" + label(key.first) + "\",step=\"" +
           label(key.second) + "\"} " + std::to_string(count) + "\n";
  }
  header(out, "tallyhold_list_reads_total", "counter",
         "List reads by answer: not_modified (304), kept (reply cache), built.");
  for (const auto& [answer, count] : list_reads_) {
    out += "tallyhold_list_reads_total{answer=\"" + label(answer) + "\"} " + std::to_string(count) +
           "\n";
  }
  header(out, "tallyhold_reply_cache_bytes", "gauge", "Bytes held by the reply cache.");
  out += "tallyhold_reply_cache_bytes " + std::to_string(process.reply_cache_bytes) + "\n";
  header(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
  out += "process_resident_memory_bytes " + std::to_string(process.resident_bytes) + "\n";
  header(out, "process_open_fds", "gauge", "Open file descriptors.");
  out += "process_open_fds " + std::to_string(process.open_descriptors) + "\n";
  header(out, "process_max_fds", "gauge", "The limit on open file descriptors.");
  out += "process_max_fds " + std::to_string(process.max_descriptors) + "\n";
  return out;
}

std::string route_label(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i).starts_with("([^/]+)")) {
      out += "{id}";
      // Skips the rest of the seven-character group; the loop's own increment takes the last step.
      i += std::string_view("([^/]+)").size() - 1;
    } else if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      // Drops the backslash and copies the character it escapes, so "\." becomes ".". A backslash
      // at the very end has nothing to escape and is copied by the last branch.
      out += pattern[++i];
    } else {
      out += pattern[i];
    }
  }
  return out;
}

ProcessFigures read_process_figures() {
  ProcessFigures figures;
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  // The first two fields of statm are total and resident size, both in pages, hence the factor:
  // 1000 pages of 4096 bytes are 4096000 bytes.
  if (statm >> size >> resident) {
    figures.resident_bytes = resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  }
  std::error_code error;
  // The error_code forms of the constructor and increment report failure through error instead of
  // throwing, so an unreadable directory ends the loop and not the metrics request.
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++figures.open_descriptors;
  }
  rlimit limit{};
  // The soft limit is the one in force. An unlimited one is left at 0, like a failed call.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    figures.max_descriptors = limit.rlim_cur;
  }
  return figures;
}

}  // namespace tallyhold
