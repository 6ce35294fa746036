#include "connection_io.h"

#include <algorithm>
#include <array>

#include "utf8_text.h"

namespace tallyhold {

std::string read_request_line(const net::Socket& connection) {
  std::string line;
  std::array<char, kRequestBufferSize> buffer;
  while (true) {
    if (line.size() == kRequestLineLimit) return {};  // no line feed within the limit
    const auto wanted = std::min(buffer.size(), kRequestLineLimit - line.size());
    const long got = net::receive_some(connection, buffer.data(), wanted);
    if (got <= 0) break;  // the end, or an error: the bytes so far are the line
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    const auto newline = chunk.find('\n');
    if (newline != std::string_view::npos) {
      line.append(chunk.substr(0, newline + 1));
      break;
    }
    line.append(chunk);
  }
  if (!is_valid_utf8(line)) line.clear();
  return line;
}

bool write_all(const net::Socket& connection, std::string_view bytes) {
  return net::send_all(connection, bytes);
}

}  // namespace tallyhold
