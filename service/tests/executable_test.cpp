/*
 * Starts the service as separate processes and checks it from the outside, through HTTP replies,
 * exit codes and error output. The first two tests sign clients in to running services, build a
 * clan with approved members and roles, and then watch its stock. The last two run the service
 * until it exits and compare its exit code and message with what the case expects. Each test makes
 * its own temporary folder, and the setup order matters: folder, database, service, then clients,
 * because each is built from the one before it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "service_harness.hpp"
#include "store/store.hpp"

// The executable as an operator starts it and as clients meet it over HTTP.
namespace tallyhold::testing {
namespace {

namespace fs = std::filesystem;

// Declared before the database, services and clients that depend on it, so it is destroyed after
// them and the folder is deleted last. The random number in the name keeps runs on one machine
// apart.
struct TempFolder {
  fs::path path =
      fs::temp_directory_path() / ("tallyhold-exe-" + std::to_string(std::random_device{}()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

// A signed-in client of a service process.
class Client {
 public:
  // The constructor completes the whole sign-in, so a Client that exists already holds a token; a
  // failed sign-in throws instead. The callback address is never visited: httplib does not follow
  // redirects by default, so the 302 itself comes back.
  Client(int port, const std::string& email) : http_("127.0.0.1", port) {
    std::string target = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    auto reply = http_.Post("/api/v1/auth/dev",
                            "email=" + uri_component(email) + "&redirect=" + uri_component(target),
                            "application/x-www-form-urlencoded");
    if (!reply || reply->status != 302) throw std::runtime_error("sign-in failed");
    // The token is whatever follows the callback address and seven more characters. With port 8080
    // the address has 30 characters, so the token starts at offset 37. A Location shorter than
    // that makes substr throw.
    token_ = reply->get_header_value("Location").substr(target.size() + 7);
  }

  // Status and parsed body (null when empty).
  std::pair<int, json> call(const std::string& method, const std::string& path,
                            const std::optional<json>& body = std::nullopt) {
    httplib::Headers auth{{"Authorization", "Bearer " + token_}};
    httplib::Result result{nullptr, httplib::Error::Unknown};
    // Methods other than GET and PUT are sent as POST. A PUT must come with a body, while a POST
    // may go without one.
    if (method == "GET") {
      result = http_.Get(path, auth);
    } else if (method == "PUT") {
      result = http_.Put(path, auth, body->dump(), "application/json");
    } else if (body) {
      result = http_.Post(path, auth, body->dump(), "application/json");
    } else {
      result = http_.Post(path, auth);
    }
    if (!result) throw std::runtime_error(method + " " + path + " failed");
    // Parsing with exceptions turned off yields a discarded value for an empty or non-JSON body,
    // which is returned as null, so a 204 can be checked by status alone.
    json parsed = json::parse(result->body, nullptr, false);
    return {result->status, parsed.is_discarded() ? json() : parsed};
  }

  // Asks the service afresh on each call, so the result shows approvals and roles granted since
  // the last one. A reply without memberships ends in the exception.
  json membership(const std::string& org_id) {
    json me = call("GET", "/api/v1/me").second;
    for (const auto& m : me["memberships"]) {
      if (m["org_id"] == org_id) return m;
    }
    throw std::runtime_error("no membership in " + org_id);
  }

 private:
  httplib::Client http_;
  std::string token_;
};

// A plain member proposes moving the clan's stock to themselves and accepts
// it: 403, nothing moves, the proposal stays open; Treasury's acceptance
// then moves the stock.
TEST(Executable, APlainMemberCannotTakeTheClansStock) {
  TempFolder folder;
  TestDatabase database(folder.path);
  ServiceProcess service({"--dev-signin", "--db", database.location()});
  Client owner(service.port(), "owner@example.org");
  Client pilot(service.port(), "pilot@example.org");
  Client treasury(service.port(), "treasury@example.org");

  auto [created, clan] = owner.call("POST", "/api/v1/orgs", json{{"name", "Brask"}});
  ASSERT_EQ(created, 201);
  const std::string base = "/api/v1/orgs/" + clan["id"].get<std::string>();
  const json code = {{"code", clan["join_code"]}};
  // Joining returns no body, so each member looks up their own membership id, which the owner then
  // needs for the approval.
  for (Client* member : {&pilot, &treasury}) {
    ASSERT_EQ(member->call("POST", "/api/v1/orgs/join", code).first, 204);
    std::string id = member->membership(clan["id"])["membership_id"];
    ASSERT_EQ(owner.call("POST", base + "/members/" + id + "/approve").first, 204);
  }
  std::string treasury_id = treasury.membership(clan["id"])["membership_id"];
  ASSERT_EQ(
      owner.call("PUT", base + "/members/" + treasury_id + "/roles", json{{"roleKeys", {"tesoro"}}})
          .first,
      204);
  json pilot_membership = pilot.membership(clan["id"]);
  EXPECT_EQ(pilot_membership["management_level"], "member");
  EXPECT_EQ(pilot_membership["roles"], json::array());

  std::string copper;
  json materials = owner.call("GET", "/api/v1/catalog/materials").second;
  for (const auto& m : materials["materials"]) {
    if (m["name"] == "Copper") copper = m["id"];
  }
  // The proposal below names the same item, quality and amount, so accepting it moves the entire
  // holding and leaves no org row behind.
  ASSERT_EQ(owner
                .call("POST", base + "/stock",
                      json{{"catalogItemId", copper},
                           {"ownerType", "org"},
                           {"quantity", 0},
                           {"scu", 10},
                           {"cscu", 1000},
                           {"quality", 500},
                           {"locationName", "Area18"}})
                .first,
            200);
  // One line per stock row, such as "org 10". Comparing the full list also catches a leftover or
  // duplicated row, not just a wrong amount.
  auto holdings = [&] {
    std::vector<std::string> lines;
    json stock = owner.call("GET", base + "/stock").second;
    for (const auto& row : stock["stock"]) {
      lines.push_back(row["owner_type"].get<std::string>() + " " + row["scu"].dump());
    }
    return lines;
  };
  // An absent transfer gives "missing", so the comparison fails with a readable value.
  auto status_of = [&](const std::string& id) {
    json transfers = owner.call("GET", base + "/transfers").second;
    for (const auto& t : transfers["transfers"]) {
      if (t["id"] == id) return t["status"].get<std::string>();
    }
    return std::string("missing");
  };

  auto [proposed, transfer] =
      pilot.call("POST", base + "/transfers",
                 json{{"catalogItemId", copper},
                      {"fromOwnerType", "org"},
                      {"toOwnerType", "user"},
                      {"toOwnerMembershipId", pilot_membership["membership_id"]},
                      {"scu", 10},
                      {"quality", 500}});
  ASSERT_EQ(proposed, 201);
  std::string id = transfer["id"];

  auto [refused, why] = pilot.call("POST", base + "/transfers/" + id + "/accept");
  EXPECT_EQ(refused, 403);
  EXPECT_TRUE(why["error"].is_string());
  EXPECT_EQ(holdings(), std::vector<std::string>{"org 10"});
  EXPECT_EQ(status_of(id), "proposed");

  // Accepts the very proposal the pilot was refused, which shows that the refusal did not use it
  // up.
  EXPECT_EQ(treasury.call("POST", base + "/transfers/" + id + "/accept").first, 204);
  EXPECT_EQ(holdings(), std::vector<std::string>{"user 10"});
  EXPECT_EQ(status_of(id), "accepted");
}

// Two service processes on one database answer for the same clans: what is
// written through one is read through the other, sessions included, and
// additions sent to both at once are each counted once.
TEST(Executable, TwoProcessesOnOneDatabaseServeTheSameClans) {
  TempFolder folder;
  TestDatabase database(folder.path);
  ServiceProcess first({"--dev-signin", "--db", database.location()});
  ServiceProcess second({"--dev-signin", "--db", database.location()});
  // Owner and pilot talk to different processes, so each step of joining and approval depends on
  // data written through the other one.
  Client owner(first.port(), "owner@example.org");
  Client pilot(second.port(), "pilot@example.org");

  auto [created, clan] = owner.call("POST", "/api/v1/orgs", json{{"name", "Brask"}});
  ASSERT_EQ(created, 201);
  const std::string base = "/api/v1/orgs/" + clan["id"].get<std::string>();
  ASSERT_EQ(pilot.call("POST", "/api/v1/orgs/join", json{{"code", clan["join_code"]}}).first, 204);
  std::string pilot_id = pilot.membership(clan["id"])["membership_id"];
  ASSERT_EQ(owner.call("POST", base + "/members/" + pilot_id + "/approve").first, 204);
  ASSERT_EQ(
      owner.call("PUT", base + "/members/" + pilot_id + "/roles", json{{"roleKeys", {"minero"}}})
          .first,
      204);
  EXPECT_EQ(pilot.membership(clan["id"])["status"], "active");

  std::string copper;
  json materials = pilot.call("GET", "/api/v1/catalog/materials").second;
  for (const auto& m : materials["materials"]) {
    if (m["name"] == "Copper") copper = m["id"];
  }
  // All writers send this same addition, which the service is expected to merge into a single
  // stock row.
  const json addition = {{"catalogItemId", copper}, {"ownerType", "org"},
                         {"quantity", 0},           {"scu", 2},
                         {"quality", 500},          {"locationName", "Area18"}};
  constexpr int kEach = 4;  // per process
  // Incremented from several threads, hence atomic; it is read after the joins.
  std::atomic<int> refused = 0;
  std::vector<std::thread> writers;
  for (int i = 0; i < 2 * kEach; ++i) {
    // Odd numbers write as the owner through the first process, even ones as the pilot through the
    // second, giving four writers to each.
    int port = i % 2 ? first.port() : second.port();
    const std::string email = i % 2 ? "owner@example.org" : "pilot@example.org";
    // The port and email are locals of one loop pass and must be copied; what is captured by
    // reference outlives the threads because they are joined below.
    writers.emplace_back([&, port, email] {
      Client writer(port, email);
      if (writer.call("POST", base + "/stock", addition).first != 200) ++refused;
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(refused, 0);

  for (Client* reader : {&owner, &pilot}) {
    json stock = reader->call("GET", base + "/stock").second["stock"];
    ASSERT_EQ(stock.size(), 1u) << stock.dump();
    // Eight additions of 2 make 16. A lost update would give less, an addition counted twice more.
    EXPECT_DOUBLE_EQ(stock[0]["scu"].get<double>(), 2.0 * 2 * kEach);
  }
}

// The development sign-in signs in any address: the executable refuses to
// run it beside platform administrators or where others can reach it.
TEST(Executable, RefusesTheDevelopmentSignInOutsideLoopbackOrWithAdministrators) {
  TempFolder folder;
  const std::string db = (folder.path / "db.sqlite").string();
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  // Each case breaks one rule only: the first listens on loopback but names an administrator, the
  // others name none but listen on all interfaces.
  const std::vector<Case> cases = {
      {{"--dev-signin", "--admin", "boss@example.org", "--listen", "127.0.0.1:0"}, "--admin"},
      {{"--dev-signin", "--listen", "0.0.0.0:0"}, "loopback"},
      {{"--dev-signin", "--listen", "[::]:0"}, "loopback"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--db", db});
    SCOPED_TRACE(::testing::PrintToString(args));
    auto outcome = run_service_to_exit(args);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_NE(outcome.error_output.find(c.mentions), std::string::npos) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find("--dev-signin"), std::string::npos);
  }
  // The refusal must come before the database is opened, so none of the runs may leave a file
  // behind.
  EXPECT_FALSE(fs::exists(db));
}

// Hands a path to the user an unprivileged run runs as, with these permissions.
void give_away(const fs::path& path, fs::perms perms) {
  // Root is not held back by permission bits, so under root the path goes to the unprivileged
  // user, for whom the owner bits then count. Otherwise the path already belongs to the user
  // running the test.
  if (geteuid() == 0 && chown(path.c_str(), 65534, 65534) != 0) {
    throw std::runtime_error("chown " + path.string());
  }
  fs::permissions(path, perms);
}

// A service that could only read would answer every change with an error:
// it refuses to start instead, saying why.
TEST(Executable, RefusesADatabaseItCannotWrite) {
  struct Case {
    std::string name;
    fs::perms file;  // none: no database yet
    fs::perms folder;
    std::string mentions;  // in the error output; "" when the service must start
  };
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  const auto rx = fs::perms::owner_read | fs::perms::owner_exec;
  const auto rwx = rx | fs::perms::owner_write;
  // SQLite creates its journal files beside the database, so a writable file in a read-only folder
  // is not enough. The last case is the control: with both writable, the service must get past its
  // database.
  const std::vector<Case> cases = {
      {"a read-only file", fs::perms::owner_read, rwx, "cannot write the database"},
      {"a read-only folder", rw, rx, "cannot write the database"},
      {"no file yet, a read-only folder", fs::perms::none, rx, "cannot open database"},
      {"both writable", rw, rwx, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder parent;
    // Lets the unprivileged user pass through the parent to reach the data folder.
    fs::permissions(parent.path, fs::perms::owner_all | fs::perms::others_exec);
    const fs::path folder = parent.path / "data";
    fs::create_directories(folder);
    const fs::path db = folder / "tallyhold.sqlite";
    if (c.file != fs::perms::none) {
      // Creates the database file while the folder is still writable; the folder's own permissions
      // are set only afterwards.
      open_store(db.string());
      give_away(db, c.file);
    }
    give_away(folder, c.folder);
    // An address that cannot be bound: a service that got past its
    // database stops there instead of serving.
    auto outcome = run_service_to_exit({"--db", db.string(), "--listen", "192.0.2.1:0"}, true);
    // Restores write access so that TempFolder can delete the contents. This has to come before
    // the assertion below, which may leave the test early.
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_NE(outcome.exit_code, 126) << "cannot switch to the user nobody";
    // A refused database and a failed listen both exit with 1, so only the message tells them
    // apart.
    EXPECT_EQ(outcome.exit_code, 1) << outcome.error_output;
    if (c.mentions.empty()) {
      EXPECT_NE(outcome.error_output.find("cannot listen on 192.0.2.1"), std::string::npos)
          << outcome.error_output;
    } else {
      EXPECT_NE(outcome.error_output.find(c.mentions), std::string::npos) << outcome.error_output;
      EXPECT_NE(outcome.error_output.find(db.string()), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tallyhold::testing
