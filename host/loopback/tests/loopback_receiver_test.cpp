#include "loopback_receiver.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "confirmation_response.h"
#include "connection_io.h"
#include "socket_test_support.h"

namespace tallyhold {
namespace {

using namespace std::chrono_literals;
using testing_support::connect_loopback;
using testing_support::read_to_end;
using testing_support::send_text;

// What one receiver reported through its callbacks, in order.
class Outcome {
 public:
  // Called on the receiver's thread. Waiters are woken only for "finished", as a token entry alone
  // does not complete a run.
  void record(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    if (entries_.back() == "finished") changed_.notify_all();
  }

  // The entries once "finished" came, or what there is after the time limit.
  std::vector<std::string> wait_finished(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a "finished" recorded before the wait began is
    // not missed. On a timeout the partial list is returned, and the caller's comparison shows
    // what did arrive.
    changed_.wait_for(lock, limit,
                      [this] { return !entries_.empty() && entries_.back() == "finished"; });
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// Every socket call needs the network started (Winsock).
const net::NetworkStartup network_for_the_tests;

// Pairs the start result with the record its callbacks write to.
struct Receiver {
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
  LoopbackStart start;
};

Receiver start_receiver() {
  Receiver receiver;
  // Both callbacks hold a share of the outcome, because the detached thread may outlive the test
  // that started it.
  auto outcome = receiver.outcome;
  receiver.start =
      start_loopback_receiver([outcome](std::string token) { outcome->record("token:" + token); },
                              [outcome] { outcome->record("finished"); });
  return receiver;
}

// Sends `request` (then half-closes) and returns everything the receiver answered.
std::string send_request(uint16_t port, std::string_view request) {
  auto client = connect_loopback(port);
  if (!client) return "<connect failed>";
  send_text(client, request);
  testing_support::shutdown_sending(client);
  return read_to_end(client);
}

bool refused_within(uint16_t port, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto client = connect_loopback(port);
    if (!client) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(LoopbackReceiver, AnswersTheRedirectAndHandsOverTheToken) {
  auto receiver = start_receiver();
  ASSERT_EQ(receiver.start.error, "");
  ASSERT_NE(receiver.start.port, 0);

  // The %2F has to arrive undecoded, and the token has to be recorded before "finished".
  const auto answer = send_request(receiver.start.port,
                                   "GET /callback?token=abc%2Fdef HTTP/1.1\r\n"
                                   "Host: 127.0.0.1\r\nUser-Agent: test\r\n\r\n");
  EXPECT_EQ(answer, confirmation_response());
  EXPECT_EQ(receiver.outcome->wait_finished(),
            (std::vector<std::string>{"token:abc%2Fdef", "finished"}));
}

// The client sees the same answer whatever it sent; only the callbacks differ. "token:" stands for
// a token that is present but empty, while a list with "finished" alone means on_token was not
// called.
TEST(LoopbackReceiver, AnswersEveryRequestLineTheSameWay) {
  struct Case {
    const char* name;
    std::string request;
    std::vector<std::string> outcome;
  };
  // The 10000-byte token does not fit the 8192-byte buffer and needs more than one read. A missing
  // line feed still gives a token because the half-close ends the line.
  const Case cases[] = {
      {"empty_token", "GET /callback?token= HTTP/1.1\r\n\r\n", {"token:", "finished"}},
      {"no_token_pair", "GET /callback?code=1 HTTP/1.1\r\n\r\n", {"finished"}},
      {"no_query", "GET /callback HTTP/1.1\r\n\r\n", {"finished"}},
      {"invalid_utf8", "GET /callback?token=a\xFF HTTP/1.1\r\n\r\n", {"finished"}},
      {"no_line_feed", "GET /callback?token=tail", {"token:tail", "finished"}},
      {"not_http_at_all", "hello", {"finished"}},
      {"line_longer_than_buffer",
       "GET /callback?token=" + std::string(10000, 'L') + " HTTP/1.1\r\n\r\n",
       {"token:" + std::string(10000, 'L'), "finished"}},
      // Past the limit nothing more is read: the page, but no token.
      {"line_longer_than_the_limit",
       "GET /callback?token=abc&pad=" + std::string(kRequestLineLimit, 'p') + " HTTP/1.1\r\n\r\n",
       {"finished"}},
  };
  for (const auto& c : cases) {
    // A receiver serves one connection, so each case needs a new one.
    auto receiver = start_receiver();
    ASSERT_EQ(receiver.start.error, "") << c.name;
    EXPECT_EQ(send_request(receiver.start.port, c.request), confirmation_response()) << c.name;
    EXPECT_EQ(receiver.outcome->wait_finished(), c.outcome) << c.name;
  }
}

TEST(LoopbackReceiver, ServesOneConnectionOnly) {
  auto receiver = start_receiver();
  ASSERT_EQ(receiver.start.error, "");
  EXPECT_EQ(send_request(receiver.start.port, "GET /callback?token=once HTTP/1.1\r\n\r\n"),
            confirmation_response());
  EXPECT_EQ(receiver.outcome->wait_finished(),
            (std::vector<std::string>{"token:once", "finished"}));
  // A refused connection shows that the listener itself was closed, not merely left without anyone
  // accepting.
  EXPECT_TRUE(refused_within(receiver.start.port, 2s));
}

TEST(LoopbackReceiver, TwoReceiversListenOnTwoPortsAndServeTheirOwnRedirect) {
  auto first = start_receiver();
  auto second = start_receiver();
  ASSERT_EQ(first.start.error, "");
  ASSERT_EQ(second.start.error, "");
  // Both listeners are open at the same time on the same address, so the system cannot have given
  // them one port.
  EXPECT_NE(first.start.port, second.start.port);

  // The later one answers first: they do not depend on each other.
  EXPECT_EQ(send_request(second.start.port, "GET /callback?token=two HTTP/1.1\r\n\r\n"),
            confirmation_response());
  EXPECT_EQ(second.outcome->wait_finished(), (std::vector<std::string>{"token:two", "finished"}));
  // The first receiver has been waiting in accept all along; the run of the second must not have
  // used it up.
  EXPECT_EQ(send_request(first.start.port, "GET /callback?token=one HTTP/1.1\r\n\r\n"),
            confirmation_response());
  EXPECT_EQ(first.outcome->wait_finished(), (std::vector<std::string>{"token:one", "finished"}));
}

TEST(LoopbackReceiver, ConnectionThatSendsNothingStillGetsThePageAndFinishes) {
  auto receiver = start_receiver();
  ASSERT_EQ(receiver.start.error, "");
  // With no bytes sent, the half-close makes the first read return zero. The line is empty, which
  // gives no token but does not hold back the answer.
  EXPECT_EQ(send_request(receiver.start.port, ""), confirmation_response());
  EXPECT_EQ(receiver.outcome->wait_finished(), (std::vector<std::string>{"finished"}));
}

TEST(LoopbackReceiver, ConnectionClosedAtOnceFinishesWithoutToken) {
  auto receiver = start_receiver();
  ASSERT_EQ(receiver.start.error, "");
  {
    auto client = connect_loopback(receiver.start.port);
    ASSERT_TRUE(client);
  }  // closed without a byte; the answer goes to a closed peer
  // Whether the answer could be written is not checked; serve_one_connection ignores that result
  // and still reports the end.
  EXPECT_EQ(receiver.outcome->wait_finished(), (std::vector<std::string>{"finished"}));
}

TEST(LoopbackReceiver, ThrowingCallbacksDoNotStopTheReceiver) {
  auto outcome = std::make_shared<Outcome>();
  const auto start =
      start_loopback_receiver([](std::string) { throw std::runtime_error("emit failed"); },
                              [outcome] { outcome->record("finished"); });
  ASSERT_EQ(start.error, "");
  EXPECT_EQ(send_request(start.port, "GET /callback?token=x HTTP/1.1\r\n\r\n"),
            confirmation_response());
  EXPECT_EQ(outcome->wait_finished(), (std::vector<std::string>{"finished"}));
  EXPECT_TRUE(refused_within(start.port, 2s));
}

#ifdef __linux__
// Descriptor limits are a POSIX matter.
TEST(LoopbackReceiver, ReportsTheSystemErrorWhenNoSocketCanBeMade) {
  // Lower the descriptor limit to the next free descriptor so no socket can be opened.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int next_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(next_free, 0);
  ::close(next_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(next_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const auto start = start_loopback_receiver([](std::string) {}, [] {});
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(start.port, 0);
  EXPECT_EQ(start.error, "socket failed: Too many open files (os error 24)");
}
#endif

}  // namespace
}  // namespace tallyhold
