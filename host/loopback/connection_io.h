#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/socket.h"

namespace tallyhold {

inline constexpr std::size_t kRequestBufferSize = 8192;
// The most of a request line that is read, line feed included.
inline constexpr std::size_t kRequestLineLimit = 64 * 1024;

// Reads through a kRequestBufferSize buffer until the first line feed (kept)
// or the end of the stream; the line itself may be longer than the buffer,
// up to kRequestLineLimit bytes. A line without a line feed within the limit
// gives an empty line, and nothing past the limit is read.
// Interrupted reads are repeated. After any other read error the bytes so far
// serve as the line. Bytes that are not valid UTF-8 give an empty line.
std::string read_request_line(const net::Socket& connection);

// Writes all of `bytes`, repeating interrupted writes. Stops silently on any
// other error or when a write takes nothing (a peer that has gone raises no
// signal). True when everything was sent.
bool write_all(const net::Socket& connection, std::string_view bytes);

}  // namespace tallyhold
