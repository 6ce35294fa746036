#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace tallyhold::testing {

// One reply as it came over the wire.
struct RawReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// A client socket that sends bytes exactly as written, for framing and
// timing faults no well-behaved client library would produce.
class RawConnection {
 public:
  // receive_buffer: a small SO_RCVBUF makes a client that does not read fill up soon.
  // from: the local address to connect from (any of 127.0.0.0/8 is this
  // machine), to play several clients.
  explicit RawConnection(int port, std::optional<int> receive_buffer = std::nullopt,
                         const std::string& from = "127.0.0.1");
  RawConnection(RawConnection&& other) noexcept;
  RawConnection& operator=(RawConnection&&) = delete;
  ~RawConnection();

  bool connected() const { return fd_ >= 0; }
  // False when the server has closed or reset the connection.
  bool send(const std::string& bytes);
  // The next reply on the connection (Content-Length framed); nullopt when
  // the connection ends first or nothing comes within the timeout. A reply
  // to HEAD has no body, whatever its Content-Length says.
  std::optional<RawReply> read_reply(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                     bool to_head = false);
  // Reads and drops the next bytes (a body left unread); false when they do
  // not all come within the timeout.
  bool skip(std::size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until the server closes the connection; false when it stays open
  // past the timeout. Whatever arrives before the close is kept in received().
  bool closed_within(std::chrono::milliseconds timeout);
  // True when the server has neither closed the connection nor sent anything.
  bool still_open_and_quiet();
  const std::string& received() const { return buffer_; }
  std::size_t total_received() const { return total_; }

 private:
  // Reads what is there into buffer_; false on close, reset or timeout.
  bool fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
  std::size_t total_ = 0;
};

}  // namespace tallyhold::testing
