#pragma once
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "app/config.hpp"
#include "http/limits.hpp"
#include "http/server.hpp"
#include "store/store.hpp"
#include "test_database.hpp"

namespace tallyhold::testing {

using nlohmann::json;

// Percent-encodes like encodeURIComponent: a space becomes %20.
std::string uri_component(const std::string& text);

struct Reply {
  int status = 0;
  json body;  // null when the body is empty or not JSON
  std::string raw;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
};

// A service on a free loopback port with a fresh database (SQLite in a
// temporary folder, or PostgreSQL when the tests run against it).
class ServiceHarness {
 public:
  static constexpr const char* kAdminEmail = "admin@example.org";
  static constexpr const char* kWebOrigin = "https://web.example.org";

  explicit ServiceHarness(const std::function<void(Config&)>& adjust = {}, Limits limits = {});
  ~ServiceHarness();

  const std::filesystem::path& folder() const { return folder_; }
  int port() const { return port_; }
  const Config& config() const { return server_->config(); }

  // Raw requests; token may be empty.
  Reply request(const std::string& method, const std::string& path, const std::string& token = {},
                const std::optional<std::string>& body = std::nullopt,
                const std::string& content_type = "application/json",
                const httplib::Headers& headers = {});
  Reply get(const std::string& path, const std::string& token = {});
  Reply post(const std::string& path, const std::string& token, const json& body);
  Reply action(const std::string& path, const std::string& token);  // body-less POST
  Reply put(const std::string& path, const std::string& token, const json& body);
  Reply patch(const std::string& path, const std::string& token, const json& body);
  Reply del(const std::string& path, const std::string& token);

  // Signs in through the development form and returns the bearer token.
  std::string sign_in(const std::string& email, const std::string& name = {});
  std::string create_clan(const std::string& token, const std::string& name = "Brask");
  std::string join_code(const std::string& token, const std::string& org_id);
  // A new active member of the clan; returns {token, membership_id}.
  std::pair<std::string, std::string> add_member(const std::string& owner_token,
                                                 const std::string& org_id,
                                                 const std::string& email,
                                                 const std::vector<std::string>& roles = {},
                                                 const std::string& level = "member");
  std::string membership_id(const std::string& token, const std::string& org_id);
  std::string material_id(const std::string& name);
  std::string catalog_id(const std::string& name);
  // Adds 3 SCU of Copper of this quality at Area18 to the clan's own stock.
  Reply add_clan_copper(const std::string& token, const std::string& org_id, int quality);

  // Every row of every table, for checking that a refused request wrote nothing.
  std::string snapshot();
  // Runs SQL on a second connection (test set-up only).
  void sql(const std::string& statement);
  // Rows of a query as "a|b|\n" lines.
  std::string query(const std::string& statement);

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ServiceServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// The service executable run as its own process.
struct ExitOutcome {
  int exit_code = -1;  // -1 when it did not exit by itself within the time
  std::string error_output;
};
// Runs the executable with these arguments until it exits (killed after ten
// seconds); unprivileged: as the user nobody when the tests run as root, for
// whom no file is read-only.
ExitOutcome run_service_to_exit(const std::vector<std::string>& args, bool unprivileged = false);

// The executable serving on a free loopback port until destroyed (SIGTERM).
class ServiceProcess {
 public:
  explicit ServiceProcess(std::vector<std::string> args);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  int port() const { return port_; }

 private:
  int pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
};

}  // namespace tallyhold::testing
