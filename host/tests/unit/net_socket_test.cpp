/*
 * Checks the loopback socket helpers with real connections inside one process. A test usually
 * listens on a free port, connects a client and accepts the server end, then looks at data
 * transfer, time-outs, shutdown or port reuse. The connect succeeds before accept is called
 * because the system queues the connection, so one thread can do both. Threads appear just where a
 * call would block its own counterpart.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "net/socket.h"

namespace tallyhold::net {
namespace {

using namespace std::chrono_literals;

// Stops early at end of stream or on an error, so a comparison fails on the short text. It may
// return more than size, because whole chunks are appended.
std::string receive_exactly(const Socket& socket, std::size_t size) {
  std::string out;
  std::array<char, 256> buffer{};
  while (out.size() < size) {
    const long got = receive_some(socket, buffer.data(), buffer.size());
    if (got <= 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

class NetSocket : public ::testing::Test {
 protected:
  // Must exist before the first socket call and outlive the sockets, which are locals of the test
  // bodies.
  NetworkStartup startup_;
};

TEST_F(NetSocket, ListensOnASystemChosenPortAndCarriesBytesBothWays) {
  ASSERT_EQ(startup_.error(), "");
  auto listening = listen_loopback();
  ASSERT_EQ(listening.error, "");
  ASSERT_TRUE(listening.socket);
  ASSERT_NE(listening.port, 0);

  Socket client = connect_loopback(listening.port);
  ASSERT_TRUE(client);
  Socket server = accept_connection(listening.socket);
  ASSERT_TRUE(server);

  const std::string big(200000, 'x');  // more than one send's worth
  // Sending needs its own thread: once the socket buffers are full, send_all waits for a reader,
  // and the reader is this thread.
  std::thread writer([&] { EXPECT_TRUE(send_all(client, big)); });
  EXPECT_EQ(receive_exactly(server, big.size()), big);
  writer.join();

  ASSERT_TRUE(send_all(server, "pong"));
  EXPECT_EQ(receive_exactly(client, 4), "pong");
}

TEST_F(NetSocket, EndOfStreamReadsAsZero) {
  auto listening = listen_loopback();
  Socket client = connect_loopback(listening.port);
  Socket server = accept_connection(listening.socket);
  client.reset();
  char byte = 0;
  EXPECT_EQ(receive_some(server, &byte, 1), 0);
}

TEST_F(NetSocket, ReceiveTimeOutEndsAWaitWithAnError) {
  auto listening = listen_loopback();
  Socket client = connect_loopback(listening.port);
  Socket server = accept_connection(listening.socket);
  ASSERT_TRUE(set_receive_timeout(server, 100ms));
  ASSERT_TRUE(set_send_timeout(server, 100ms));
  char byte = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(receive_some(server, &byte, 1), -1);
  // Half the timeout is enough here, which leaves room for coarse system timers while still
  // showing that the call waited.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST_F(NetSocket, WaitReadableSeesDataAndTimesOutWithout) {
  auto listening = listen_loopback();
  EXPECT_FALSE(wait_readable(listening.socket, 20ms));
  Socket client = connect_loopback(listening.port);
  EXPECT_TRUE(wait_readable(listening.socket, 1000ms));  // a pending connection
  Socket server = accept_connection(listening.socket);
  EXPECT_FALSE(wait_readable(server, 20ms));
  ASSERT_TRUE(send_all(client, "a"));
  EXPECT_TRUE(wait_readable(server, 1000ms));
}

TEST_F(NetSocket, ShutdownWakesABlockedReceive) {
  auto listening = listen_loopback();
  Socket client = connect_loopback(listening.port);
  Socket server = accept_connection(listening.socket);
  // Starts at a value that fails the final check unless the receive has really returned. It is
  // read after join, so the two threads never touch it at once.
  long result = 99;
  std::thread reader([&] {
    char byte = 0;
    result = receive_some(server, &byte, 1);
  });
  // Gives the reader time to block in its receive, so that the shutdown has a waiting call to
  // wake.
  std::this_thread::sleep_for(50ms);
  shutdown_both(server);
  reader.join();
  EXPECT_LE(result, 0);
}

TEST_F(NetSocket, APortInUseIsRefusedAndSaidSo) {
  auto first = listen_loopback();
  ASSERT_EQ(first.error, "");
  auto second = listen_loopback(first.port);
  EXPECT_FALSE(second.socket);
  EXPECT_TRUE(second.address_in_use);
  EXPECT_NE(second.error.find("bind failed"), std::string::npos) << second.error;
}

TEST_F(NetSocket, APortJustClosedAfterAConnectionIsTakenAgain) {
  uint16_t port = 0;
  {
    auto listening = listen_loopback();
    port = listening.port;
    Socket client = connect_loopback(port);
    Socket server = accept_connection(listening.socket);
    server.reset();  // the server side closes first and keeps TIME_WAIT
  }
  auto again = listen_loopback(port);
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(again.port, port);
}

TEST_F(NetSocket, ConnectingToAClosedPortGivesNoSocket) {
  // The inner scope closes the listener again, which leaves a port number that was free a moment
  // ago and that nobody listens on.
  uint16_t port = 0;
  {
    auto listening = listen_loopback();
    port = listening.port;
  }
  EXPECT_FALSE(connect_loopback(port));
}

TEST_F(NetSocket, MovingASocketLeavesTheSourceEmpty) {
  auto listening = listen_loopback();
  Socket moved = std::move(listening.socket);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(listening.socket);  // NOLINT(bugprone-use-after-move): checked on purpose
}

}  // namespace
}  // namespace tallyhold::net
