#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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

// A loopback port that was free a moment ago: the kernel's pick for port 0.
int free_port() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

// Runs the real binary, writes through it, and stops it with a signal: the
// process ends cleanly and every acknowledged write is in the database.
TEST(Shutdown, SignalsStopTheServiceWithWritesKept) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    auto folder = std::filesystem::temp_directory_path() /
                  ("tallyhold-shutdown-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    auto db = folder / "db.sqlite";
    int port = free_port();
    ASSERT_GT(port, 0);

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
    // Start-up (schema, seed) can take seconds on a loaded machine; a child
    // that exited (its port taken meanwhile) ends the wait at once.
    int early_status = 0;
    for (int i = 0; i < 1200 && !signed_in; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      ASSERT_EQ(waitpid(child, &early_status, WNOHANG), 0) << "the service exited while starting";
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
