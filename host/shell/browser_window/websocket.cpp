/*
 * Turns raw bytes from a page into WebSocket frames, frames into whole messages, and replies into
 * bytes to send. The reader takes one frame from the front of a buffer and reports how many bytes
 * it used; the assembler then takes that frame and answers with the step to perform. Reading and
 * writing keep no state. The assembler does, holding the unfinished message, so it needs one
 * instance per connection and frames in arrival order.
 */
#include "shell/browser_window/websocket.h"

#include "shell/browser_window/sha1.h"

namespace tallyhold::shell::browser_window {

namespace {

constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool is_control(Opcode opcode) { return (static_cast<std::uint8_t>(opcode) & 0x8) != 0; }

bool is_known(std::uint8_t opcode) { return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA); }

FrameRead invalid(std::uint16_t code) {
  FrameRead out;
  out.status = ReadStatus::invalid;
  out.close_code = code;
  return out;
}

}  // namespace

std::string websocket_accept(std::string_view client_key) {
  const auto digest = sha1(std::string(client_key) + std::string(kAcceptGuid));
  return base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

FrameRead read_client_frame(std::string_view buffer, std::size_t max_payload) {
  // An incomplete result consumes nothing, so the same bytes are read again from the start once
  // more have arrived.
  if (buffer.size() < 2) return {};
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(buffer[i]); };
  const bool fin = (byte(0) & 0x80) != 0;
  if ((byte(0) & 0x70) != 0) return invalid(1002);  // no extension was agreed
  const std::uint8_t opcode = byte(0) & 0x0F;
  if (!is_known(opcode)) return invalid(1002);
  if ((byte(1) & 0x80) == 0) return invalid(1002);  // clients must mask
  std::uint64_t length = byte(1) & 0x7F;
  std::size_t offset = 2;
  if (length == 126) {
    if (buffer.size() < 4) return {};
    length = (std::uint64_t{byte(2)} << 8) | byte(3);
    offset = 4;
  } else if (length == 127) {
    if (buffer.size() < 10) return {};
    length = 0;
    for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
    if ((length >> 63) != 0) return invalid(1002);
    offset = 10;
  }
  if (is_control(static_cast<Opcode>(opcode)) && (!fin || length > 125)) return invalid(1002);
  // Decided from the header alone, so an oversized frame is refused without waiting for its
  // payload.
  if (length > max_payload) return invalid(1009);
  // The 4 is the mask. A 5-byte payload needs 2 + 4 + 5 = 11 bytes in the buffer.
  if (buffer.size() < offset + 4 + length) return {};
  const auto mask = buffer.substr(offset, 4);
  offset += 4;
  FrameRead out;
  out.status = ReadStatus::frame;
  out.frame.fin = fin;
  out.frame.opcode = static_cast<Opcode>(opcode);
  out.frame.payload.resize(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < length; ++i) {
    out.frame.payload[i] = static_cast<char>(buffer[offset + i] ^ mask[i % 4]);
  }
  out.consumed = offset + static_cast<std::size_t>(length);
  return out;
}

std::string server_frame(Opcode opcode, std::string_view payload) {
  std::string out;
  out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
  const auto length = static_cast<std::uint64_t>(payload.size());
  if (length < 126) {
    out.push_back(static_cast<char>(length));
  } else if (length <= 0xFFFF) {
    // Longer lengths go out with the high byte first: 300 is sent as 126, 1, 44.
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(length & 0xFF));
  } else {
    out.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
  }
  out.append(payload);
  return out;
}

std::string close_frame(std::uint16_t code) {
  const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return server_frame(Opcode::close, std::string_view(payload, 2));
}

// Control frames return before parts_ is touched, so a ping between two fragments leaves the
// message intact.
MessageAssembler::Step MessageAssembler::take(Frame frame) {
  Step step;
  switch (frame.opcode) {
    case Opcode::ping:
      step.kind = Step::ping;
      step.payload = std::move(frame.payload);
      return step;
    case Opcode::pong:
      return step;
    case Opcode::close:
      step.kind = Step::close;
      return step;
    case Opcode::continuation:
      if (!started_) {
        step.kind = Step::invalid;
        return step;
      }
      break;
    case Opcode::text:
    case Opcode::binary:
      if (started_) {  // a new message before the last one ended
        step.kind = Step::invalid;
        return step;
      }
      started_ = frame.opcode;
      parts_.clear();
      break;
  }
  // The limit holds for the joined message: with a limit of 10, fragments of 6 and 5 bytes are
  // refused at the second.
  if (parts_.size() + frame.payload.size() > max_message_) {
    step.kind = Step::invalid;
    return step;
  }
  parts_ += frame.payload;
  if (!frame.fin) return step;
  step.kind = Step::message;
  step.text = *started_ == Opcode::text;
  step.payload = std::move(parts_);
  // A moved-from string has no specified content, so it is cleared before the next message.
  parts_.clear();
  started_.reset();
  return step;
}

}  // namespace tallyhold::shell::browser_window
