/*
 * Serves the windows' pages and their WebSocket bridge, with one thread accepting and one worker
 * thread per connection. A worker reads request heads in a loop, lets decide judge each one, and
 * answers it or hands the socket to run_bridge until the bridge ends. The server's mutex_ guards
 * the secrets, the page scripts, the live sockets and the worker list, and is not held while a
 * thread is joined or a hook runs. Shutting down depends on order: stop accepting, wake the
 * workers by shutting their sockets, then join them.
 */
#include "shell/browser_window/page_server.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

#include "shell/browser_window/browser_process.h"
#include "shell/browser_window/http_request.h"
#include "shell/browser_window/page_script.h"
#include "shell/browser_window/websocket.h"

namespace tallyhold::shell::browser_window {

namespace {

using namespace std::chrono_literals;

// A bridge message can carry a file the page saves.
constexpr std::size_t kMaxBridgeMessage = 64 * 1024 * 1024;
// Holds for HTTP requests only: run_bridge sets the receive timeout to zero, while the send
// timeout stays in force on the bridge.
constexpr auto kIdleRequestTimeout = 60s;
constexpr auto kSendTimeout = 10s;

std::string status_text(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 303:
      return "See Other";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Error";
  }
}

// `close` both adds the Connection: close field and ends the connection after the answer. The
// entries of `fields` are written as they are, so they must hold no line breaks.
struct Answer {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;
  bool close = false;
};

std::string render(const Answer& answer, bool with_body) {
  std::string out =
      "HTTP/1.1 " + std::to_string(answer.status) + " " + status_text(answer.status) + "\r\n";
  out += "Content-Type: " + answer.content_type + "\r\n";
  // The length is that of the full body even when the body is left out, as an answer to HEAD
  // announces what GET would send.
  out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  // Each start serves its own build: nothing is cached across starts.
  out += "Cache-Control: no-store\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  out += "Cross-Origin-Resource-Policy: same-origin\r\n";
  for (const auto& [name, value] : answer.fields) out += name + ": " + value + "\r\n";
  if (answer.close) out += "Connection: close\r\n";
  out += "\r\n";
  if (with_body) out += answer.body;
  return out;
}

// Each failure ends the connection. The client sees only this short text; the Decision's own
// reason is not sent.
Answer failure(int status, std::string text) {
  Answer answer;
  answer.status = status;
  answer.body = std::move(text) + "\n";
  answer.close = true;
  return answer;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // tolower is undefined for negative values, hence the casts to unsigned char.
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool BridgeConnection::send_text(std::string_view text) {
  return send_frame(server_frame(Opcode::text, text));
}

// The lock covers the whole send, so frames from different threads cannot mix on the wire. It also
// keeps detach from returning in the middle of a send. False means that the bridge has ended or
// the send failed.
bool BridgeConnection::send_frame(std::string_view frame) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  // A borrowed socket: the server's thread keeps it open while open_ holds.
  net::Socket borrowed(socket_);
  const bool sent = net::send_all(borrowed, frame);
  (void)borrowed.release();
  return sent;
}

// Shuts the socket down but does not close it: the bridge's thread owns it, wakes from its receive
// and then detaches. Until then open_ stays true.
void BridgeConnection::close() {
  std::lock_guard lock(mutex_);
  if (!open_) return;
  net::Socket borrowed(socket_);
  net::send_all(borrowed, close_frame(1000));
  net::shutdown_both(borrowed);
  (void)borrowed.release();
}

// Has to happen before the socket is closed. Hooks may keep the connection longer, and the system
// may give the same descriptor number to another socket.
void BridgeConnection::detach() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

// The answer may be out of date as soon as the lock is released, so a sender should go by the
// result of send_text.
bool BridgeConnection::is_open() {
  std::lock_guard lock(mutex_);
  return open_;
}

PageServer::PageServer(net::Listening listening, ServerHooks hooks)
    : listener_(std::move(listening.socket)), port_(listening.port), hooks_(std::move(hooks)) {
  // The thread starts in the body, when all members are built, because accept_loop uses them at
  // once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// With the acceptor joined first, no new worker can appear after the live sockets are walked.
// Shutting those sockets down wakes workers blocked in a receive. The lock is released before the
// join, since each worker needs it to leave live_.
PageServer::~PageServer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, socket] : live_) {
      net::Socket borrowed(socket);
      net::shutdown_both(borrowed);
      (void)borrowed.release();
    }
  }
  reap_workers(true);
}

void PageServer::set_secret(const std::string& label, const std::string& launch_secret,
                            std::string page_script) {
  std::lock_guard lock(mutex_);
  secrets_[label] = WindowSecret{label, launch_secret, {}};
  // An empty script removes the label's own one, so page_script_of falls back to the script from
  // the hooks.
  if (page_script.empty()) {
    page_scripts_.erase(label);
  } else {
    page_scripts_[label] = std::move(page_script);
  }
}

std::string PageServer::page_script_of(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const auto own = page_scripts_.find(label);
  return own == page_scripts_.end() ? hooks_.page_script : own->second;
}

// A launch secret works once: it is cleared under the same lock that checks it, so of two requests
// racing with one secret only the first gets a cookie. The empty string means failure.
std::string PageServer::take_launch(const std::string& label, std::string_view launch_secret) {
  std::lock_guard lock(mutex_);
  const auto entry = secrets_.find(label);
  if (entry == secrets_.end() || entry->second.launch.empty() ||
      !same_secret(entry->second.launch, launch_secret)) {
    return {};
  }
  entry->second.launch.clear();
  entry->second.cookie = random_hex(32);
  return entry->second.cookie;
}

void PageServer::drop_secret(const std::string& label) {
  std::lock_guard lock(mutex_);
  secrets_.erase(label);
  page_scripts_.erase(label);
}

// A copy, so that decide can run without the lock. An entry may change after the copy is made,
// which is why take_launch checks the launch secret again.
std::vector<WindowSecret> PageServer::secrets() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowSecret> out;
  for (const auto& [label, secret] : secrets_) out.push_back(secret);
  return out;
}

void PageServer::reap_workers(bool all) {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (all || it->done->load()) {
        // `it++` steps on before the node moves; afterwards the old iterator would belong to
        // `finished`.
        finished.splice(finished.end(), workers_, it++);
      } else {
        ++it;
      }
    }
  }
  // Joined outside the lock: a worker still running takes mutex_ at its end, and holding it here
  // would deadlock.
  for (auto& worker : finished) worker.thread.join();
}

void PageServer::accept_loop() {
  while (!stopping_) {
    // Waking every 200 ms bounds how long the destructor waits for this thread to see stopping_.
    if (!net::wait_readable(listener_, 200ms)) continue;
    net::Socket connection = net::accept_connection(listener_);
    reap_workers(false);
    if (!connection) continue;
    // The lock is held until the worker is listed. A new worker that needs mutex_ waits that long,
    // so it cannot erase its id before the entry is complete.
    std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    live_[id] = connection.get();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      workers_.push_back(
          Worker{std::thread([this, id, done, socket = std::move(connection)]() mutable {
                   serve_connection(std::move(socket), id);
                   done->store(true);
                 }),
                 done});
    } catch (const std::system_error&) {
      live_.erase(id);  // the socket went with the thread that never ran
    }
  }
}

// Bytes read past one head stay in `buffer`, and become either the next request or the bridge's
// first frames.
void PageServer::serve_connection(net::Socket socket, std::uint64_t id) {
  net::set_receive_timeout(socket, kIdleRequestTimeout);
  net::set_send_timeout(socket, kSendTimeout);
  std::string buffer;
  std::array<char, 16384> chunk{};
  bool keep = true;
  while (keep && !stopping_) {
    std::optional<std::size_t> end;
    while (!(end = head_end(buffer))) {
      // Checked before each read, so the buffer can pass the limit by at most one chunk while no
      // blank line has come: 16384 bytes held plus 16384 read. The check after the loop also
      // catches a head that is complete but too long.
      if (buffer.size() > kRequestHeadLimit) break;
      const long got = net::receive_some(socket, chunk.data(), chunk.size());
      if (got <= 0) {
        keep = false;
        break;
      }
      buffer.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (!keep) break;
    if (!end || *end > kRequestHeadLimit) {
      net::send_all(socket, render(failure(431, "request head too large"), true));
      break;
    }
    const auto head = parse_request_head(std::string_view(buffer).substr(0, *end));
    std::string rest = buffer.substr(*end);
    buffer = std::move(rest);
    if (!head) {
      net::send_all(socket, render(failure(400, "malformed request"), true));
      break;
    }
    // Only GET and HEAD are served: a request with a body ends the connection.
    if (!field_values(*head, "content-length").empty() ||
        !field_values(*head, "transfer-encoding").empty()) {
      net::send_all(socket, render(failure(400, "requests carry no body here"), true));
      break;
    }
    const auto decision = decide(*head, port_, secrets());
    const bool with_body = head->method != "HEAD";
    Answer answer;
    switch (decision.verdict) {
      case Verdict::misdirected:
        answer = failure(421, "misdirected request");
        break;
      case Verdict::refused:
        answer = failure(403, "forbidden");
        break;
      case Verdict::bad_method:
        answer = failure(405, "method not allowed");
        break;
      case Verdict::bad_request:
        answer = failure(400, "bad request");
        break;
      case Verdict::launch: {
        // The launch verdict is given only when the parameter is present, so the dereference
        // holds. An empty cookie means that the secret was used or dropped after decide saw its
        // copy.
        const auto cookie =
            take_launch(decision.label, *query_value(head->target, kLaunchParameter));
        if (cookie.empty()) {
          answer = failure(403, "forbidden");
          break;
        }
        answer.status = 303;
        answer.fields = {{"Location", decision.path.empty() ? "/" : decision.path},
                         {"Set-Cookie", secret_cookie(cookie)}};
        break;
      }
      case Verdict::websocket: {
        const auto key = single_field(*head, "sec-websocket-key");
        const std::string upgrade =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            websocket_accept(*key) + "\r\n\r\n";
        if (!net::send_all(socket, upgrade)) {
          keep = false;
          break;
        }
        run_bridge(socket, decision.label, std::move(buffer));
        keep = false;
        break;
      }
      case Verdict::asset: {
        // Answered before the serve hook is asked, so an asset with the same path cannot take its
        // place. The label picks the script of the window that asks.
        if (decision.path == kPageScriptPath) {
          answer.content_type = "text/javascript; charset=utf-8";
          answer.body = page_script_of(decision.label);
          break;
        }
        SchemeResponse served;
        try {
          served = hooks_.serve(decision.path);
        } catch (const std::exception& error) {
          std::fprintf(stderr, "serving %s failed: %s\n", decision.path.c_str(), error.what());
          answer = failure(500, "the page could not be served");
          break;
        }
        answer.status = served.status;
        answer.content_type = served.content_type;
        answer.body.assign(served.body.begin(), served.body.end());
        if (starts_with_ignoring_case(served.content_type, "text/html")) {
          answer.body = insert_head_script(answer.body, kPageScriptPath);
          // Our pages frame only our pages, as the WebKit windows do.
          answer.fields.emplace_back("Content-Security-Policy", "frame-src 'self'");
        }
        break;
      }
    }
    // After a bridge the socket no longer speaks HTTP, so no answer may be rendered.
    if (decision.verdict == Verdict::websocket) break;
    if (has_token(single_field(*head, "connection").value_or(""), "close")) answer.close = true;
    if (!net::send_all(socket, render(answer, with_body)) || answer.close) break;
  }
  // The id goes before the socket closes, which happens when the parameter is destroyed. The
  // destructor therefore never shuts down a descriptor number that has found a new use.
  std::lock_guard lock(mutex_);
  live_.erase(id);
}

void PageServer::run_bridge(net::Socket& socket, std::string label, std::string pending) {
  // A page may stay quiet for hours; the socket waits as long.
  net::set_receive_timeout(socket, std::chrono::milliseconds(0));
  auto connection = std::make_shared<BridgeConnection>(socket.get(), std::move(label));
  // Runs before the first frame is read, so on_text never comes ahead of on_open for a connection.
  if (hooks_.on_open) hooks_.on_open(connection);
  MessageAssembler assembler(kMaxBridgeMessage);
  std::array<char, 16384> chunk{};
  std::string buffer = std::move(pending);
  bool open = true;
  while (open && !stopping_) {
    // Frames already in the buffer are handled first, and more is received only when the next one
    // is incomplete. Several frames in one chunk thus need no further read.
    auto read = read_client_frame(buffer, kMaxBridgeMessage);
    if (read.status == ReadStatus::incomplete) {
      const long got = net::receive_some(socket, chunk.data(), chunk.size());
      if (got <= 0) break;
      buffer.append(chunk.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (read.status == ReadStatus::invalid) {
      connection->send_frame(close_frame(read.close_code));
      break;
    }
    buffer.erase(0, read.consumed);
    auto step = assembler.take(std::move(read.frame));
    switch (step.kind) {
      case MessageAssembler::Step::nothing:
        break;
      case MessageAssembler::Step::message:
        // Binary messages are dropped. The hook runs on this thread, so while it works no further
        // frame is read and no ping answered.
        if (step.text && hooks_.on_text) hooks_.on_text(connection, std::move(step.payload));
        break;
      case MessageAssembler::Step::ping:
        connection->send_frame(server_frame(Opcode::pong, step.payload));
        break;
      case MessageAssembler::Step::close:
        connection->send_frame(close_frame(1000));
        open = false;
        break;
      case MessageAssembler::Step::invalid:
        connection->send_frame(close_frame(1002));
        open = false;
        break;
    }
  }
  // Every way out of the loop comes through here. Detaching first means that a send from on_close
  // or another thread returns false instead of touching a socket about to close.
  connection->detach();
  if (hooks_.on_close) hooks_.on_close(connection);
}

}  // namespace tallyhold::shell::browser_window
