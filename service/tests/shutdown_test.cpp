#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

// Runs the real binary, writes through it, and stops it with a signal: the
// process ends cleanly and every acknowledged write is in the database.
TEST(Shutdown, SignalsStopTheServiceWithWritesKept) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    auto folder = std::filesystem::temp_directory_path() /
                  ("tallyhold-shutdown-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    auto db = folder / "db.sqlite";
    int port = 20000 + static_cast<int>(std::random_device{}() % 20000);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string listen = "127.0.0.1:" + std::to_string(port);
      freopen("/dev/null", "w", stderr);
      freopen("/dev/null", "w", stdout);
      execl(TALLYHOLD_SERVICE_BINARY, TALLYHOLD_SERVICE_BINARY, "--listen", listen.c_str(),
            "--dev-signin", "--db", db.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }

    httplib::Client client("127.0.0.1", port);
    httplib::Result signed_in{nullptr, httplib::Error::Unknown};
    std::string target = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    for (int i = 0; i < 200 && !signed_in; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      signed_in =
          client.Post("/api/v1/auth/dev", "email=a%40example.org&redirect=" + uri_component(target),
                      "application/x-www-form-urlencoded");
    }
    ASSERT_TRUE(signed_in);
    std::string token = signed_in->get_header_value("Location").substr(target.size() + 7);
    httplib::Headers auth{{"Authorization", "Bearer " + token}};
    for (int i = 0; i < 20; ++i) {
      auto created =
          client.Post("/api/v1/orgs", auth, R"({"name":"Clan )" + std::to_string(i) + "\"}",
                      "application/json");
      ASSERT_TRUE(created);
      ASSERT_EQ(created->status, 201);
    }

    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Reopened by a fresh service: all twenty clans are there.
    ServiceHarness reopened([&](Config& config) { config.db = db.string(); });
    auto me = reopened.get("/api/v1/me", token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["memberships"].size(), 20u);
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace tallyhold::testing
