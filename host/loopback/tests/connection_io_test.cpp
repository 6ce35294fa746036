#include "connection_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "net/socket.h"
#include "socket_test_support.h"

namespace tallyhold {
namespace {

using testing_support::send_text;

struct SocketPair {
  net::Socket reader;
  net::Socket writer;
};

const net::NetworkStartup network_for_the_tests;

// Two connected loopback sockets.
SocketPair make_pair() {
  auto listening = net::listen_loopback();
  EXPECT_EQ(listening.error, "");
  auto writer = net::connect_loopback(listening.port);
  auto reader = net::accept_connection(listening.socket);
  EXPECT_TRUE(writer);
  EXPECT_TRUE(reader);
  return {std::move(reader), std::move(writer)};
}

TEST(ReadRequestLine, StopsAtTheFirstLineFeedOrTheEnd) {
  struct Case {
    const char* name;
    std::string sent;
    std::string line;
  };
  const std::string long_line = "GET /callback?token=" + std::string(3 * kRequestBufferSize, 't');
  const Case cases[] = {
      {"line_then_headers", "GET /cb?token=a HTTP/1.1\r\nHost: x\r\n\r\n",
       "GET /cb?token=a HTTP/1.1\r\n"},
      {"no_line_feed_before_end", "GET /cb?token=a", "GET /cb?token=a"},
      {"nothing_sent", "", ""},
      {"longer_than_the_buffer", long_line + " HTTP/1.1\r\nHost: x\r\n\r\n",
       long_line + " HTTP/1.1\r\n"},
      {"invalid_utf8_gives_empty", "GET /cb?token=\xFF HTTP/1.1\r\n", ""},
      {"invalid_utf8_after_the_line_is_not_read", "GET / HTTP/1.1\n\xFF\xFF", "GET / HTTP/1.1\n"},
  };
  for (const auto& c : cases) {
    auto pair = make_pair();
    // A writer thread, so lines longer than the socket buffer do not block the test.
    auto writer = std::async(std::launch::async, [&pair, &c] {
      send_text(pair.writer, c.sent);
      testing_support::shutdown_sending(pair.writer);
    });
    EXPECT_EQ(read_request_line(pair.reader), c.line) << c.name;
    writer.get();
  }
}

TEST(ReadRequestLine, ALineUpToTheLimitIsReadWhole) {
  const std::string request = "GET /callback?token=t&pad=";
  const std::string line =
      request + std::string(kRequestLineLimit - request.size() - 10, 'p') + " HTTP/1.1\n";
  ASSERT_EQ(line.size(), kRequestLineLimit);
  auto pair = make_pair();
  auto writer = std::async(std::launch::async,
                           [&pair, &line] { send_text(pair.writer, line + "Host: x\r\n\r\n"); });
  EXPECT_EQ(read_request_line(pair.reader), line);
  writer.get();
}

TEST(ReadRequestLine, StopsReadingAtTheLimitAndCountsTheLineAsEmpty) {
  // A local peer sends an endless line and keeps the connection open: the
  // reader must stop on its own, having read no more than the limit.
  auto pair = make_pair();
  auto reading = std::async(std::launch::async, [&pair] { return read_request_line(pair.reader); });
  auto writer = std::async(std::launch::async, [&pair] {
    const std::string chunk(64 * 1024, 'x');
    std::size_t sent = 0;
    send_text(pair.writer, "GET /callback?token=abc&pad=");
    while (sent < 16 * 1024 * 1024 && send_text(pair.writer, chunk)) sent += chunk.size();
  });
  const bool stopped = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!stopped) net::shutdown_both(pair.writer);  // unblock a reader that read on
  EXPECT_TRUE(stopped) << "the reader kept reading past the limit";
  const auto line = reading.get();
  EXPECT_TRUE(line.empty()) << "a line of " << line.size() << " bytes";
  pair.reader.reset();  // the writer's next send fails and it ends
  writer.get();
}

TEST(ReadRequestLine, JoinsACharacterSplitAcrossReads) {
  auto pair = make_pair();
  auto reading = std::async(std::launch::async, [&pair] { return read_request_line(pair.reader); });
  send_text(pair.writer, "GET /cb?token=caf\xC3");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  send_text(pair.writer, "\xA9 HTTP/1.1\r\n");
  EXPECT_EQ(reading.get(), "GET /cb?token=caf\xC3\xA9 HTTP/1.1\r\n");
}

#ifndef _WIN32
// POSIX socket options and signals.
TEST(ReadRequestLine, UsesTheBytesReadBeforeAFailure) {
  // The peer resets the connection after a partial line: the reader sees ECONNRESET.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  net::Socket listening(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

  for (const auto& [partial, expected] :
       {std::pair<std::string, std::string>{"GET /cb?token=part", "GET /cb?token=part"},
        {"GET /cb?token=\xE3\x80", ""}}) {
    auto client = testing_support::connect_loopback(ntohs(address.sin_port));
    ASSERT_TRUE(client);
    net::Socket server(::accept(listener, nullptr, nullptr));
    ASSERT_TRUE(server);
    send_text(client, partial);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const linger reset{1, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    client.reset();
    EXPECT_EQ(read_request_line(server), expected);
  }
}

// Has to be a real handler: an ignored signal would not interrupt the read, and the default action
// of SIGUSR1 ends the process.
void ignore_signal(int) {}

TEST(ReadRequestLine, RepeatsAReadInterruptedByASignal) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART: the blocked read fails with EINTR
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  auto pair = make_pair();
  std::promise<pthread_t> reader_thread;
  auto reading = std::async(std::launch::async, [&] {
    reader_thread.set_value(::pthread_self());
    return read_request_line(pair.reader);
  });
  const pthread_t reader = reader_thread.get_future().get();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::pthread_kill(reader, SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  send_text(pair.writer, "GET /cb?token=after-signal HTTP/1.1\r\n");
  EXPECT_EQ(reading.get(), "GET /cb?token=after-signal HTTP/1.1\r\n");
  ::sigaction(SIGUSR1, &previous, nullptr);
}
#endif

TEST(WriteAll, SendsEverythingAcrossPartialWrites) {
  auto pair = make_pair();
  const std::string big(4 * 1024 * 1024, 'x');
  auto reading = std::async(std::launch::async, [&pair] {
    return testing_support::read_to_end(pair.reader, std::chrono::seconds(20));
  });
  EXPECT_TRUE(write_all(pair.writer, big));
  pair.writer.reset();
  EXPECT_EQ(reading.get().size(), big.size());
}

TEST(WriteAll, StopsQuietlyWhenThePeerIsGone) {
  auto pair = make_pair();
  pair.reader.reset();
  // Without MSG_NOSIGNAL this would end the test process with SIGPIPE. Over
  // TCP the first write may still be taken before the peer's reset arrives.
  bool sent = true;
  for (int attempt = 0; sent && attempt < 50; ++attempt) {
    sent = write_all(pair.writer, "HTTP/1.1 200 OK\r\n");
    if (sent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(sent);
}

}  // namespace
}  // namespace tallyhold
