/*
 * Checks what operators see of the service: metrics text, process figures, readiness reasons and
 * JSON log lines. The first tests call the functions directly and need no server. The later ones
 * start a ServiceHarness and speak HTTP to it; WatchedService wraps the harness where a second,
 * operators' port is needed. The readiness tests alter the database under the running service
 * through the harness's SQL, then sleep past ReadinessCheck::kInterval, because a probe inside
 * that interval gets the previous answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "http/access_log.hpp"
#include "ops/metrics.hpp"
#include "ops/readiness.hpp"
#include "service_harness.hpp"
#include "store/postgres/connection.hpp"

namespace tallyhold::testing {
namespace {

using namespace std::chrono_literals;

// A route's regular expression becomes a readable label: each ([^/]+) group turns into {id} and an
// escaped dot into a plain dot. Labelling by pattern keeps one series per route, however many
// different ids are requested.
TEST(Metrics, RoutesAreLabelledByTheirPattern) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/v1/me", "/api/v1/me"},
      {"/api/v1/orgs/([^/]+)/stock", "/api/v1/orgs/{id}/stock"},
      {"/api/v1/orgs/([^/]+)/stock\\.csv", "/api/v1/orgs/{id}/stock.csv"},
      {"/api/v1/orgs/([^/]+)/members/([^/]+)/roles", "/api/v1/orgs/{id}/members/{id}/roles"},
  };
  for (const auto& [pattern, label] : cases) EXPECT_EQ(route_label(pattern), label) << pattern;
}

// The exposition a scraper reads: cumulative buckets ending in +Inf equal
// to the count, label values escaped, the gauges given.
TEST(Metrics, TextIsThePrometheusExposition) {
  Metrics metrics;
  // The histogram is kept per route, without method or status, so the 401 joins the two 200s:
  // 0.0005 falls in le 0.001, 0.02 in le 0.025, and 7.0 exceeds le 5 and shows only in +Inf. That
  // gives 1, 2, 2 and 3, and a sum of 7.0205.
  metrics.count_request("/api/v1/me", "GET", 200, 0.0005);
  metrics.count_request("/api/v1/me", "GET", 200, 0.02);
  metrics.count_request("/api/v1/me", "GET", 401, 7.0);
  // A quote and a backslash in a label value would end or corrupt it, so both must come out with a
  // backslash before them.
  metrics.count_request("odd \"route\"\\", "GET", 404, 0.001);
  // One call adds the seconds and also counts one transaction, which is why the total of
  // transactions is expected to be 1.
  metrics.add_database_time(0.25);
  metrics.count_sign_in("google", "started");
  metrics.count_sign_in("google", "started");
  metrics.count_sign_in("discord", "finished");
  metrics.count_list_read("kept");
  metrics.count_list_read("kept");
  metrics.count_list_read("not_modified");
  // The 3 is the number of open connections. The braces hold resident bytes, open descriptors, the
  // descriptor limit and the reply cache's bytes, in that order; all are plain numbers, so a swap
  // would still compile and only the expected lines would show it.
  const std::string text = metrics.prometheus_text(3, {4096, 12, 1024, 777});
  for (const std::string line : {
           "tallyhold_http_requests_total{route=\"/api/v1/me\",method=\"GET\",status=\"200\"} 2",
           "tallyhold_http_requests_total{route=\"/api/v1/me\",method=\"GET\",status=\"401\"} 1",
           "tallyhold_http_requests_total{route=\"odd \\\"route\\\"\\\\\",method=\"GET\","
           "status=\"404\"} 1",
           "tallyhold_http_request_duration_seconds_bucket{route=\"/api/v1/me\",le=\"0.001\"} 1",
           "tallyhold_http_request_duration_seconds_bucket{route=\"/api/v1/me\",le=\"0.025\"} 2",
           "tallyhold_http_request_duration_seconds_bucket{route=\"/api/v1/me\",le=\"5\"} 2",
           "tallyhold_http_request_duration_seconds_bucket{route=\"/api/v1/me\",le=\"+Inf\"} 3",
           "tallyhold_http_request_duration_seconds_count{route=\"/api/v1/me\"} 3",
           "tallyhold_http_request_duration_seconds_sum{route=\"/api/v1/me\"} 7.0205",
           "tallyhold_open_connections 3",
           "tallyhold_database_seconds_total 0.25",
           "tallyhold_database_transactions_total 1",
           "tallyhold_sign_ins_total{provider=\"google\",step=\"started\"} 2",
           "tallyhold_sign_ins_total{provider=\"discord\",step=\"finished\"} 1",
           "tallyhold_list_reads_total{answer=\"kept\"} 2",
           "tallyhold_list_reads_total{answer=\"not_modified\"} 1",
           "tallyhold_reply_cache_bytes 777",
           "process_resident_memory_bytes 4096",
           "process_open_fds 12",
           "process_max_fds 1024",
           "# TYPE tallyhold_http_request_duration_seconds histogram",
       }) {
    // The added newline pins the end of the value: a count of 20 cannot pass for an expected 2.
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\nin:\n" << text;
  }
}

TEST(Metrics, ProcessFiguresAreRead) {
  auto figures = read_process_figures();
  EXPECT_GT(figures.resident_bytes, 0u);
  EXPECT_GT(figures.open_descriptors, 2u);  // at least the standard streams
  EXPECT_GE(figures.max_descriptors, figures.open_descriptors);
}

// What /readyz shows the world: the kind of fault, never the database's
// own message with its hosts and paths.
TEST(Readiness, ReasonsNameOnlyTheKindOfFault) {
  // The texts come from both SQLite and PostgreSQL, which word the same fault differently, as in
  // "readonly" and "read-only". Host names, database names and file paths in the input must be
  // gone from the reason. The schema version message is the service's own wording and passes
  // through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"database or disk is full", "the disk is full"},
      {"attempt to write a readonly database", "the database is read-only"},
      {"ERROR:  cannot execute INSERT in a read-only transaction", "the database is read-only"},
      {"could not connect to server: Connection refused\n\tIs the server running on host "
       "\"db.internal\"",
       "the database cannot be reached"},
      {"FATAL:  database \"tallyhold_7\" does not exist", "the database cannot be reached"},
      {"FATAL:  terminating connection due to administrator command",
       "the database cannot be reached"},
      {"unable to open database file /srv/tallyhold/db.sqlite", "the database cannot be reached"},
      {"disk I/O error", "the database refused a write"},
      {"the database holds schema version 9, this service writes version 4",
       "the database holds schema version 9, this service writes version 4"},
  };
  for (const auto& [problem, reason] : cases) EXPECT_EQ(readiness_reason(problem), reason);
}

TEST(AccessLog, JsonLinesCarryTheSameEscapedFields) {
  // Each path or method carries something that could break a log line: a line break followed by a
  // forged record, quotes and backslashes, bytes beyond ASCII, a control character, and a byte
  // that is not valid UTF-8.
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"GET", "/api/v1/me", 200},          {"POST", "/x\r\n{\"method\":\"forged\"}", 404},
      {"GET", "/quote\"back\\slash", 400}, {"GET", "/caf\xc3\xa9\xe2\x80\xae", 200},
      {"G\x01T", "/bad\xff", 400},
  };
  for (const auto& [method, path, status] : cases) {
    SCOPED_TRACE(path);
    const std::string line = json_log_line(method, path, status);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    // Parsing throws on malformed JSON and on invalid UTF-8, so the raw 0xff byte must already
    // have been escaped by this point.
    auto parsed = nlohmann::json::parse(line);
    ASSERT_EQ(parsed.size(), 3u);
    // The parsed value equals log_escape's result, not the raw input: the fields are escaped first
    // and quoted as JSON afterwards.
    EXPECT_EQ(parsed["method"], log_escape(method));
    EXPECT_EQ(parsed["path"], log_escape(path));
    EXPECT_EQ(parsed["status"], status);
  }
}

// A service with the operators' listener on a port of its own.
struct WatchedService {
  // Without a token, /metrics answers requests that carry no Authorization header.
  explicit WatchedService(std::optional<std::string> token = std::nullopt)
      : service([&](Config& config) {
          // Port 0 lets the system pick a free port, so tests don't collide. The port actually
          // bound has to be back in the service's config before operations_port() is used.
          config.operations_listen = HostPort{"127.0.0.1", 0};
          config.metrics_token = token;
        }) {}
  int operations_port() const { return service.config().operations_listen->port; }
  // Sends to the operators' port with a new client for each call. Any method other than GET goes
  // out as a POST with an empty body. When no answer arrives the default Reply is returned,
  // leaving the failure to the caller's checks.
  Reply operations(const std::string& method, const std::string& path,
                   const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", operations_port());
    auto result = method == "GET" ? client.Get(path, headers) : client.Post(path, headers, "", "");
    if (!result) return {};
    Reply reply;
    reply.status = result->status;
    reply.raw = result->body;
    reply.headers = result->headers;
    return reply;
  }
  ServiceHarness service;
};

TEST(Operations, MetricsAreServedOnlyOnTheOperatorsListener) {
  WatchedService watched;
  ASSERT_GT(watched.operations_port(), 0);
  ASSERT_NE(watched.operations_port(), watched.service.port());
  std::string token = watched.service.sign_in("metrics@example.org");
  // One accepted and one refused request to the same route: two counters of 1 each, but a duration
  // count of 2.
  ASSERT_EQ(watched.service.get("/api/v1/me", token).status, 200);
  ASSERT_EQ(watched.service.get("/api/v1/me").status, 401);
  // A list read built, then served from the reply cache, then answered 304.
  const std::string materials = "/api/v1/catalog/materials";
  auto built = watched.service.get(materials, token);
  ASSERT_EQ(watched.service.get(materials, token).status, 200);
  // The ETag comes from the first reply, so it matches only while the list stays unchanged between
  // these reads.
  ASSERT_EQ(watched.service
                .request("GET", materials, token, std::nullopt, "application/json",
                         {{"If-None-Match", built.header("ETag")}})
                .status,
            304);

  auto metrics = watched.operations("GET", "/metrics");
  ASSERT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.header("Content-Type").find("text/plain; version=0.0.4"), std::string::npos);
  for (const std::string line : {
           "tallyhold_http_requests_total{route=\"/api/v1/me\",method=\"GET\",status=\"200\"} 1",
           "tallyhold_http_requests_total{route=\"/api/v1/me\",method=\"GET\",status=\"401\"} 1",
           "tallyhold_http_request_duration_seconds_count{route=\"/api/v1/me\"} 2",
           "tallyhold_list_reads_total{answer=\"built\"} 1",
           "tallyhold_list_reads_total{answer=\"kept\"} 1",
           "tallyhold_list_reads_total{answer=\"not_modified\"} 1",
       }) {
    EXPECT_NE(metrics.raw.find(line), std::string::npos) << line;
  }
  // These values vary from run to run, so only the name and the space after it are matched.
  EXPECT_NE(metrics.raw.find("tallyhold_database_transactions_total "), std::string::npos);
  EXPECT_NE(metrics.raw.find("process_open_fds "), std::string::npos);
  // The materials list read above is still held in the reply cache, so its size must not be
  // reported as zero.
  EXPECT_EQ(metrics.raw.find("tallyhold_reply_cache_bytes 0\n"), std::string::npos);

  // The public listener never serves them, under any method; the operators'
  // listener serves nothing of the clans' interface.
  for (const std::string method : {"GET", "POST"}) {
    auto open = watched.service.request(method, "/metrics");
    EXPECT_EQ(open.raw.find("tallyhold_http_requests_total"), std::string::npos) << method;
  }
  EXPECT_EQ(watched.operations("GET", "/api/v1/me").status, 404);
  EXPECT_EQ(watched.operations("GET", "/").status, 404);
  // The path exists here but takes no POST, hence 405 where unknown paths get 404.
  EXPECT_EQ(watched.operations("POST", "/metrics").status, 405);
}

TEST(Operations, MetricsNeedTheTokenWhenOneIsSet) {
  WatchedService watched("an-operators-token-for-tests");
  // The near misses matter most: the right token cut by its last character, and the right token
  // under the Basic scheme. Both must be refused like a missing header.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 401},
      {"Bearer wrong-token-of-the-same-size-xxx", 401},
      {"Bearer an-operators-token-for-test", 401},
      {"Basic an-operators-token-for-tests", 401},
      {"Bearer an-operators-token-for-tests", 200},
  };
  for (const auto& [authorization, status] : cases) {
    httplib::Headers headers;
    // The empty case sends no Authorization header at all, rather than an empty one.
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    auto reply = watched.operations("GET", "/metrics", headers);
    EXPECT_EQ(reply.status, status) << authorization;
    if (status != 200) EXPECT_EQ(reply.raw.find("tallyhold_"), std::string::npos);
  }
  // Health and readiness stay open to the balancer.
  EXPECT_EQ(watched.operations("GET", "/healthz").status, 200);
  EXPECT_EQ(watched.operations("GET", "/readyz").status, 200);
}

TEST(Operations, HealthAndReadinessOnBothListeners) {
  WatchedService watched;
  for (const std::string path : {"/healthz", "/readyz"}) {
    auto open = watched.service.get(path);
    auto own = watched.operations("GET", path);
    EXPECT_EQ(open.status, 200) << path;
    EXPECT_EQ(own.status, 200) << path;
    // A stored answer could keep reporting ready after the database has gone, so caches are told
    // not to hold it.
    EXPECT_EQ(open.header("Cache-Control"), "no-store") << path;
  }
  EXPECT_EQ(watched.service.get("/readyz").raw, "ready\n");
}

// A database that a newer service has moved on: this one must not take
// traffic, since what it writes may no longer fit.
TEST(Operations, ReadinessRefusesASchemaFromANewerService) {
  ServiceHarness service;
  ASSERT_EQ(service.get("/readyz").status, 200);
  if (names_postgres(service.config().db)) {
    service.sql("UPDATE meta SET value = '99' WHERE key = 'schema_version'");
  } else {
    service.sql("PRAGMA user_version = 99");
  }
  // The probe above left a ready answer that is reused until the interval has passed.
  std::this_thread::sleep_for(ReadinessCheck::kInterval + 100ms);
  auto reply = service.get("/readyz");
  EXPECT_EQ(reply.status, 503);
  EXPECT_NE(reply.raw.find("schema version 99"), std::string::npos) << reply.raw;
  EXPECT_EQ(service.get("/healthz").status, 200);  // the process itself still runs
}

// Probes come in floods from balancers: they cost at most one write a second.
TEST(Operations, ReadinessIsCheckedAtMostOnceASecond) {
  ServiceHarness service;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(service.get("/readyz").status, 200);
  const std::string first = service.query("SELECT value FROM meta WHERE key = 'readiness_probe'");
  EXPECT_FALSE(first.empty());
  // A real check writes this row, so the marker 'old' tells whether one took place: it survives a
  // reused answer and is overwritten by a new check. The steps from the last real check to the
  // next probe must fit within kInterval.
  service.sql("UPDATE meta SET value = 'old' WHERE key = 'readiness_probe'");
  ASSERT_EQ(service.get("/readyz").status, 200);  // within the second: answered from the last check
  EXPECT_EQ(service.query("SELECT value FROM meta WHERE key = 'readiness_probe'"), "old|\n");
  std::this_thread::sleep_for(ReadinessCheck::kInterval + 100ms);
  ASSERT_EQ(service.get("/readyz").status, 200);
  EXPECT_NE(service.query("SELECT value FROM meta WHERE key = 'readiness_probe'"), "old|\n");
}

// PostgreSQL going read-only, then away: the process says so and stays up.
TEST(PostgresReadiness, ReadOnlyAndLostDatabasesAreNotReady) {
  ServiceHarness service;
  ASSERT_TRUE(names_postgres(service.config().db)) << "runs against the PostgreSQL test server";
  ASSERT_EQ(service.get("/readyz").status, 200);
  const std::string name = service.query("SELECT current_database()");
  // The harness ends each column with '|', so the bare name is what stands before the first one.
  const std::string database = name.substr(0, name.find('|'));
  // The setting applies only to sessions opened afterwards. The service's existing connections are
  // therefore ended next, sparing the one that runs the statement, so that it reconnects as
  // read-only.
  service.sql("ALTER DATABASE " + database + " SET default_transaction_read_only = on");
  service.sql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
      "AND pid <> pg_backend_pid()");
  // Polls up to ten times, each past the check interval, because the first probes after a cut
  // connection may still give another reason. The last reply is then compared in full.
  auto wait_for = [&](const std::string& reason) {
    Reply reply;
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(ReadinessCheck::kInterval + 50ms);
      reply = service.get("/readyz");
      if (reply.raw.find(reason) != std::string::npos) break;
    }
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.raw, "not ready: " + reason + "\n");
  };
  wait_for("the database is read-only");
  // PostgreSQL cannot drop the database a session is connected to, so this connects to "postgres"
  // instead, where the read-only setting does not apply. FORCE ends the sessions the service still
  // holds.
  postgres::Connection(with_database(*postgres_server(), "postgres"))
      .execute("DROP DATABASE " + database + " WITH (FORCE)");
  wait_for("the database cannot be reached");
  EXPECT_EQ(service.get("/healthz").status, 200);
}

}  // namespace
}  // namespace tallyhold::testing
