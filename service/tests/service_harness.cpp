/*
 * Runs the service for tests in two ways. ServiceHarness hosts the server on a thread of the test
 * process, over its own database and temporary folder, and sends its HTTP calls through request().
 * run_service_to_exit() and ServiceProcess start the built executable with spawn_service() and
 * learn about it from a pipe and its exit status. sign_in() yields the token that the other
 * helpers pass on. Helpers that return an id or token throw when a step fails, while those that
 * return a Reply leave its status for the test to judge.
 */
#include "service_harness.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#include "seed/seed_loader.hpp"

namespace tallyhold::testing {

namespace fs = std::filesystem;

// Percent-encodes each byte outside the unreserved set, as JavaScript's encodeURIComponent does
// for UTF-8 text: "a b" becomes "a%20b", and a two-byte letter becomes two escapes.
std::string uri_component(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned because a negative char is not allowed in isalnum() and would
  // give a negative index into kHex below.
  for (unsigned char c : text) {
    if (std::isalnum(c) ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits come first: for a space, 0x20, the two indexes are 2 and 0.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Gives an empty string for a missing header, so a caller cannot tell it from one sent with an
// empty value.
std::string Reply::header(const std::string& name) const {
  auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

namespace {

fs::path new_temp_folder() {
  // The random suffix keeps test processes that run side by side in separate folders.
  std::random_device random;
  auto folder = fs::temp_directory_path() / ("tallyhold-test-" + std::to_string(random()));
  fs::create_directories(folder);
  return folder;
}

void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

}  // namespace

// database_ is built inside folder_, so folder_ has to be declared before it in the class. The
// body then goes from files to config, store, server and thread, each step using the one before.
ServiceHarness::ServiceHarness(const std::function<void(Config&)>& adjust, Limits limits)
    : folder_(new_temp_folder()), database_(std::make_unique<TestDatabase>(folder_)) {
  write_file(folder_ / "ui" / "index.html", "<!doctype html><title>Tallyhold</title>");
  write_file(folder_ / "ui" / "assets" / "app-1234abcd.js", "console.log(1)");
  // Lies one level above ui_dir, so a request that climbs out of the interface folder has
  // something to find.
  write_file(folder_ / "secret.txt", "outside the interface folder");

  Config config;
  config.listen_host = "127.0.0.1";
  // Port 0 lets the system choose a free port; bind() below returns the one it got.
  config.listen_port = 0;
  config.db = database_->location();
  config.ui_dir = folder_ / "ui";
  config.origins = {kWebOrigin};
  config.admins = {kAdminEmail};
  config.dev_signin = true;
  // Runs after the defaults are set and before anything is opened, so a test can replace any of
  // them, the database location included.
  if (adjust) adjust(config);

  store_ = open_store(config.db);
  ensure_seed(*store_);
  server_ = std::make_unique<ServiceServer>(config, *store_, limits);
  port_ = server_->bind();
  if (port_ <= 0) throw std::runtime_error("cannot bind a test port");
  // Started last, since the thread uses server_ through this.
  thread_ = std::thread([this] { server_->listen(); });
  // Looks up to 500 times at 2 ms intervals, about a second in all, and goes on as soon as the
  // server reports that it runs.
  for (int i = 0; i < 500 && !server_->running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Takes things down in reverse. stop() makes listen() return so that join() can finish; the server
// goes before the store it refers to, the store before its database, and the folder last.
ServiceHarness::~ServiceHarness() {
  server_->stop();
  thread_.join();
  server_.reset();
  store_.reset();
  database_.reset();
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  fs::remove_all(folder_, ignored);
}

// Sends one request with a client of its own. Any HTTP status is returned to the caller; only a
// failed transport or an unknown method throws. A body that is not set differs from an empty one:
// the content type is sent only with the former's opposite, a body that was given.
Reply ServiceHarness::request(const std::string& method, const std::string& path,
                              const std::string& token, const std::optional<std::string>& body,
                              const std::string& content_type, const httplib::Headers& headers) {
  httplib::Client client("127.0.0.1", port_);
  httplib::Headers all = headers;
  // An empty token means an anonymous request, with no Authorization header at all.
  if (!token.empty()) all.emplace("Authorization", "Bearer " + token);
  httplib::Result result{nullptr, httplib::Error::Unknown};
  const std::string payload = body.value_or("");
  if (method == "GET") {
    result = client.Get(path, all);
  } else if (method == "DELETE") {
    result = client.Delete(path, all);
  } else if (method == "OPTIONS") {
    result = client.Options(path, all);
  } else if (method == "POST") {
    result = body ? client.Post(path, all, payload, content_type) : client.Post(path, all);
  } else if (method == "PUT") {
    result = body ? client.Put(path, all, payload, content_type) : client.Put(path, all, "", "");
  } else if (method == "PATCH") {
    result =
        body ? client.Patch(path, all, payload, content_type) : client.Patch(path, all, "", "");
  } else {
    throw std::invalid_argument("method " + method);
  }
  if (!result) throw std::runtime_error("request failed: " + httplib::to_string(result.error()));
  Reply reply;
  reply.status = result->status;
  reply.raw = result->body;
  reply.headers = result->headers;
  // With false as the last argument a parse failure gives a discarded value instead of an
  // exception. It is turned into null, so an empty 204 reply or an HTML page has a null body and
  // its text stays in raw.
  reply.body = json::parse(result->body, nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  return reply;
}

Reply ServiceHarness::get(const std::string& path, const std::string& token) {
  return request("GET", path, token);
}
Reply ServiceHarness::post(const std::string& path, const std::string& token, const json& body) {
  return request("POST", path, token, body.dump());
}
// Posts without any body, unlike post(), which always sends JSON; add_member() uses it to approve
// a membership.
Reply ServiceHarness::action(const std::string& path, const std::string& token) {
  return request("POST", path, token);
}
Reply ServiceHarness::put(const std::string& path, const std::string& token, const json& body) {
  return request("PUT", path, token, body.dump());
}
Reply ServiceHarness::patch(const std::string& path, const std::string& token, const json& body) {
  return request("PATCH", path, token, body.dump());
}
Reply ServiceHarness::del(const std::string& path, const std::string& token) {
  return request("DELETE", path, token);
}

// Uses the development sign-in, which the constructor switches on. The token is not in the body:
// it is whatever follows "?token=" in the Location of the 302, which the client does not follow.
std::string ServiceHarness::sign_in(const std::string& email, const std::string& name) {
  std::string target = "http://127.0.0.1:" + std::to_string(port_) + "/auth/callback";
  httplib::Params form{{"email", email}, {"redirect", target}};
  if (!name.empty()) form.emplace("name", name);
  std::string body = httplib::detail::params_to_query_str(form);
  auto reply = request("POST", "/api/v1/auth/dev", {}, body, "application/x-www-form-urlencoded");
  std::string location = reply.header("Location");
  std::string prefix = target + "?token=";
  if (reply.status != 302 || !location.starts_with(prefix)) {
    throw std::runtime_error("sign-in failed: " + std::to_string(reply.status) + " " + reply.raw);
  }
  return location.substr(prefix.size());
}

std::string ServiceHarness::create_clan(const std::string& token, const std::string& name) {
  auto reply = post("/api/v1/orgs", token, {{"name", name}});
  if (reply.status != 201) throw std::runtime_error("create clan: " + reply.raw);
  return reply.body["id"].get<std::string>();
}

// Looks through the caller's own memberships, so the token must belong to a member of the clan.
std::string ServiceHarness::join_code(const std::string& token, const std::string& org_id) {
  auto m_reply = get("/api/v1/me", token);
  for (const auto& m : m_reply.body["memberships"]) {
    if (m["org_id"] == org_id) return m["join_code"].get<std::string>();
  }
  throw std::runtime_error("not a member of " + org_id);
}

std::string ServiceHarness::membership_id(const std::string& token, const std::string& org_id) {
  auto m_reply = get("/api/v1/me", token);
  for (const auto& m : m_reply.body["memberships"]) {
    if (m["org_id"] == org_id) return m["membership_id"].get<std::string>();
  }
  throw std::runtime_error("not a member of " + org_id);
}

// The order is fixed by what each call needs: the join code is read with the owner's token, the
// membership id exists only after joining, and the approve and roles paths contain that id.
// Returns the new member's token and membership id.
std::pair<std::string, std::string> ServiceHarness::add_member(
    const std::string& owner_token, const std::string& org_id, const std::string& email,
    const std::vector<std::string>& roles, const std::string& level) {
  std::string token = sign_in(email);
  if (post("/api/v1/orgs/join", token, {{"code", join_code(owner_token, org_id)}}).status != 204) {
    throw std::runtime_error("join failed");
  }
  std::string id = membership_id(token, org_id);
  std::string base = "/api/v1/orgs/" + org_id + "/members/" + id;
  if (action(base + "/approve", owner_token).status != 204) throw std::runtime_error("approve");
  if (!roles.empty() && put(base + "/roles", owner_token, {{"roleKeys", roles}}).status != 204) {
    throw std::runtime_error("roles");
  }
  if (level != "member") {
    // The level is set directly in the database, not through a request; "member" is skipped as
    // needing no change.
    sql("UPDATE memberships SET management_level = '" + level + "' WHERE id = " + id);
  }
  return {token, id};
}

// Only the quality varies between calls. The reply is not checked here, so a test can also use it
// to look at a refusal.
Reply ServiceHarness::add_clan_copper(const std::string& token, const std::string& org_id,
                                      int quality) {
  return post("/api/v1/orgs/" + org_id + "/stock", token,
              {{"catalogItemId", material_id("Copper")},
               {"ownerType", "org"},
               {"quantity", 0},
               {"scu", 3},
               {"quality", quality},
               {"locationName", "Area18"}});
}

// Signs in with an account of its own, so the caller needs no token. The search may return other
// items too, hence the comparison with the exact name.
std::string ServiceHarness::catalog_id(const std::string& name) {
  std::string token = sign_in("catalog-reader@example.org");
  auto reply = get("/api/v1/catalog?q=" + uri_component(name), token);
  for (const auto& item : reply.body["items"]) {
    if (item["name"] == name) return item["id"].get<std::string>();
  }
  throw std::runtime_error("no catalogue item " + name);
}

std::string ServiceHarness::material_id(const std::string& name) {
  std::string token = sign_in("catalog-reader@example.org");
  auto item_reply = get("/api/v1/catalog/materials", token);
  for (const auto& item : item_reply.body["materials"]) {
    if (item["name"] == name) return item["id"].get<std::string>();
  }
  throw std::runtime_error("no material " + name);
}

// This and the next two work on the database location directly, not through the server.
std::string ServiceHarness::snapshot() { return database_snapshot(config().db); }

std::string ServiceHarness::query(const std::string& statement) {
  return query_rows(config().db, statement);
}

void ServiceHarness::sql(const std::string& statement) { run_sql(config().db, statement); }

namespace {

// Starts the executable with its standard output or error (fd 1 or 2) on a
// pipe and the other on /dev/null; returns the pid and the pipe's read end.
std::pair<int, int> spawn_service(const std::vector<std::string>& args, int captured_fd,
                                  bool unprivileged = false) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(pipe_fds[1], captured_fd);
    // The stream that is not captured goes to /dev/null: with captured_fd 1 that is 2, otherwise
    // 1.
    dup2(null_fd, captured_fd == 1 ? 2 : 1);
    close(pipe_fds[0]);
    // Groups and gid are dropped before the uid, because after setuid() the process no longer has
    // the right to change them. Without root there is nothing to drop.
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(TALLYHOLD_SERVICE_BINARY)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TALLYHOLD_SERVICE_BINARY, argv.data());
    // Reached only when execv() fails. _exit() skips the exit handlers and stream buffers that the
    // child copied from the test process.
    _exit(127);
  }
  // While the parent held a write end, the pipe would never report its end, even after the child
  // had exited.
  close(pipe_fds[1]);
  return {child, pipe_fds[0]};
}

// Reads from fd until it closes, `enough` says stop, or the time runs out.
std::string read_until(int fd, std::chrono::milliseconds limit,
                       const std::function<bool(const std::string&)>& enough) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The test runs before the first read and after each chunk. On timeout or end of stream the text
  // so far is returned, so the caller has to check what it got.
  while (!enough(text)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

// Captures standard error. The predicate never says stop, so reading lasts until the pipe closes
// or ten seconds pass.
ExitOutcome run_service_to_exit(const std::vector<std::string>& args, bool unprivileged) {
  auto [pid, fd] = spawn_service(args, 2, unprivileged);
  ExitOutcome outcome;
  outcome.error_output =
      read_until(fd, std::chrono::seconds(10), [](const std::string&) { return false; });
  close(fd);
  int status = 0;
  // The pipe can close shortly before the process can be reaped, so it gets another 200 ms. If it
  // still runs it is killed and reaped, and exit_code keeps its initial value, as it does after
  // death by a signal.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return outcome;
    }
  }
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

ServiceProcess::ServiceProcess(std::vector<std::string> args) {
  args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
  auto [pid, fd] = spawn_service(args, 1);
  pid_ = pid;
  out_fd_ = fd;  // kept open: the service's last line must not meet a closed pipe
  static const std::string kMark = "listening on http://127.0.0.1:";
  // Waits for a character after the digits, since a read may end inside the number: "80" could be
  // the start of "8080".
  std::string said = read_until(fd, std::chrono::seconds(10), [](const std::string& text) {
    auto at = text.find(kMark);
    return at != std::string::npos &&
           text.find_first_not_of("0123456789", at + kMark.size()) != std::string::npos;
  });
  auto at = said.find(kMark);
  if (at != std::string::npos) port_ = std::atoi(said.c_str() + at + kMark.size());
  // A constructor that throws gets no destructor call, so the child and the pipe have to be
  // cleaned up here.
  if (port_ <= 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(out_fd_);
    throw std::runtime_error("the service did not start: " + said);
  }
}

// SIGTERM lets the service shut down by itself. The pipe is closed only after the wait, so that
// its last line can still be written.
ServiceProcess::~ServiceProcess() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  close(out_fd_);
}

}  // namespace tallyhold::testing
