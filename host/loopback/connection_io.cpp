/*
 * Moves bytes over a stream socket in loops that carry on after short transfers and EINTR. The
 * reader gathers chunks up to a line feed and checks the text once at the end.
 */
#include "connection_io.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "utf8_text.h"

namespace tallyhold {

std::string read_request_line(int fd) {
  std::string line;
  std::array<char, kRequestBufferSize> buffer;
  while (true) {
    if (line.size() == kRequestLineLimit) return {};  // no line feed within the limit
    // Capping the request keeps the line from growing past the limit, so the equality test above
    // is enough: with 60000 bytes held, at most 5536 more are asked for.
    const auto wanted = std::min(buffer.size(), kRequestLineLimit - line.size());
    const ssize_t got = ::read(fd, buffer.data(), wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) break;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    const auto newline = chunk.find('\n');
    if (newline != std::string_view::npos) {
      // Header bytes that came in the same chunk are dropped here.
      line.append(chunk.substr(0, newline + 1));
      break;
    }
    line.append(chunk);
  }
  if (!is_valid_utf8(line)) line.clear();
  return line;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone must not kill the process with SIGPIPE.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (sent == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace tallyhold
