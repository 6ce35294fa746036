#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The server side of RFC 6455 as the bridge needs it: the handshake's accept
// key, reading the page's (masked) frames, writing unmasked ones. Pure.
namespace tallyhold::shell::browser_window {

enum class Opcode : std::uint8_t {
  continuation = 0x0,
  text = 0x1,
  binary = 0x2,
  close = 0x8,
  ping = 0x9,
  pong = 0xA,
};

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string websocket_accept(std::string_view client_key);

struct Frame {
  bool fin = true;
  Opcode opcode = Opcode::text;
  std::string payload;  // unmasked
};

enum class ReadStatus { incomplete, frame, invalid };

struct FrameRead {
  ReadStatus status = ReadStatus::incomplete;
  Frame frame;
  std::size_t consumed = 0;      // bytes of the buffer the frame took
  std::uint16_t close_code = 0;  // for invalid: 1002 protocol error, 1009 too big
};

// The first frame of `buffer` from a client: masked, no extension bits,
// control frames short and unfragmented, payload at most `max_payload`.
FrameRead read_client_frame(std::string_view buffer, std::size_t max_payload);

// A whole (fin) frame from the server: unmasked.
std::string server_frame(Opcode opcode, std::string_view payload);
// A close frame carrying `code`.
std::string close_frame(std::uint16_t code);

// Joins fragments into messages and says what to do with each frame.
class MessageAssembler {
 public:
  struct Step {
    enum Kind { nothing, message, ping, close, invalid } kind = nothing;
    std::string payload;  // the message, the ping's payload
    bool text = true;
  };

  explicit MessageAssembler(std::size_t max_message) : max_message_(max_message) {}
  Step take(Frame frame);

 private:
  std::size_t max_message_;
  std::optional<Opcode> started_;  // the opcode of a message in fragments
  std::string parts_;
};

}  // namespace tallyhold::shell::browser_window
