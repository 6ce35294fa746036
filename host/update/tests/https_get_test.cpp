/*
 * Checks how https_get fails: each test builds a request, runs it through failure_of and compares
 * the text of the UpdateError. The addresses tried over HTTPS are all on the loopback interface,
 * so no outside host is needed.
 */
#include "update/https_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/socket.h"
#include "update/update_error.h"

namespace tallyhold::update {
namespace {

using namespace std::chrono_literals;

// A loopback port whose connections complete but never hear a byte: nothing
// accepts them.
class SilentPort {
 public:
  SilentPort() : listening_(net::listen_loopback()) {}
  std::string url() const {
    return "https://127.0.0.1:" + std::to_string(listening_.port) + "/latest";
  }

 private:
  // Declared before listening_, so it is constructed first and destroyed last, and the socket
  // lives within it.
  net::NetworkStartup network_;
  net::Listening listening_;
};

HttpsGet get_of(const std::string& url) {
  HttpsGet request;
  request.url = url;
  return request;
}

// An empty result means the request went through; exceptions other than UpdateError escape and
// fail the test.
std::string failure_of(const HttpsGet& request) {
  try {
    https_get(
        request, [](const ResponseHead&) { return true; }, [](std::string_view) {});
    return "";
  } catch (const UpdateError& failure) {
    return failure.what();
  }
}

TEST(HttpsGet, RefusesAnythingButHttps) {
  for (const char* url : {"http://127.0.0.1:1/api/updates/latest", "ftp://u.test/x",
                          "file:///etc/passwd", "127.0.0.1/x", ""}) {
    EXPECT_EQ(failure_of(get_of(url)),
              std::string("updates are fetched over HTTPS only, not from ") + url);
  }
}

TEST(HttpsGet, ATransferThatHearsNothingFailsAfterTheStallLimit) {
  SilentPort silent;
  auto request = get_of(silent.url());
  request.stall_limit = 1s;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_of(request), "no data from " + silent.url() + " for 1 second");
  const auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the limit was waited out, the upper one that the wait ended soon
  // after.
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 10s);
}

TEST(HttpsGet, StopsWhenTheHostEnds) {
  SilentPort silent;
  std::atomic<bool> stopping{false};
  auto request = get_of(silent.url());
  request.stopping = &stopping;
  std::thread stop([&stopping] {
    std::this_thread::sleep_for(300ms);
    stopping = true;
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_of(request), "the request was stopped: the program is ending");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // The thread writes to a local flag, so it must be joined before that flag goes out of scope.
  stop.join();
}

TEST(HttpsGet, NamesAnAddressThatCannotBeReached) {
  const auto text = failure_of(get_of("https://127.0.0.1:1/latest"));
  // The reason after the colon is left open, so only the start is compared.
  EXPECT_EQ(text.rfind("cannot fetch https://127.0.0.1:1/latest: ", 0), 0u) << text;
}

}  // namespace
}  // namespace tallyhold::update
