#include "http/connection.hpp"

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>
#include <type_traits>

#include "domain/text.hpp"
#include "http/access_log.hpp"
#include "http/cors.hpp"
#include "http/reply.hpp"
#include "http/target.hpp"

namespace tallyhold {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HeldSlot::~HeldSlot() {
  if (set_) set_->give_back(client_);
}

std::optional<HeldSlot> ConnectionSet::take_connection_slot(const std::string& client) {
  std::lock_guard lock(mutex_);
  if (!slots_.take_connection(client)) return std::nullopt;
  return HeldSlot(*this, client);
}

std::optional<HeldSlot> ConnectionSet::take_file_slot() {
  std::lock_guard lock(mutex_);
  if (!slots_.take_file()) return std::nullopt;
  return HeldSlot(*this, std::nullopt);
}

void ConnectionSet::give_back(const std::optional<std::string>& client) {
  std::lock_guard lock(mutex_);
  if (client) {
    slots_.give_back_connection(*client);
  } else {
    slots_.give_back_file();
  }
}

void ConnectionSet::add(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex_);
  live_.emplace(connection.get(), connection);
}

void ConnectionSet::remove(const Connection* connection) {
  std::lock_guard lock(mutex_);
  live_.erase(connection);
}

std::size_t ConnectionSet::size() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

void ConnectionSet::stop_all() {
  std::vector<std::shared_ptr<Connection>> alive;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, weak] : live_) {
      if (auto connection = weak.lock()) alive.push_back(std::move(connection));
    }
  }
  for (const auto& connection : alive) connection->stop();
}

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

struct Refusal {
  int status;
  std::string message;
};

// The answer to a request the parser turned down; nullopt when the client
// merely went away or was too slow, which needs no answer.
std::string kib(std::size_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

std::optional<Refusal> refusal_for(beast::error_code error, const Limits& limits,
                                   std::size_t body_limit) {
  if (error.category() != http::make_error_code(http::error::body_limit).category() ||
      error == http::error::end_of_stream || error == http::error::partial_message) {
    return std::nullopt;
  }
  if (error == http::error::body_limit) {
    return Refusal{413, "request body too large (at most " + kib(body_limit) + ")"};
  }
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return Refusal{431, "request head too large (at most " + kib(limits.max_head_bytes) + ")"};
  }
  if (error == http::error::multiple_content_length) {
    return Refusal{400, "conflicting Content-Length headers"};
  }
  if (error == http::error::bad_content_length) return Refusal{400, "bad Content-Length"};
  if (error == http::error::bad_transfer_encoding) return Refusal{400, "bad Transfer-Encoding"};
  return Refusal{400, "malformed request"};
}

// A Host value: a host name, an IPv4 address or a bracketed IPv6 address,
// with an optional port; empty is allowed (a target without a host).
bool valid_host(std::string_view value) {
  static constexpr std::string_view kAllowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=%:[]";
  return value.find_first_not_of(kAllowed) == std::string_view::npos;
}

// A refusal for a head that parsed but names its host wrongly or frames its
// body in a way we do not take.
std::optional<Refusal> refusal_for_head(const http::request<http::string_body>& head) {
  std::size_t hosts = 0;
  for (const auto& field : head) {
    if (field.name() == http::field::host) {
      if (++hosts > 1) return Refusal{400, "a request has one Host field, not several"};
      if (!valid_host(field.value())) return Refusal{400, "the Host field is not a host"};
    }
  }
  if (hosts == 0 && head.version() >= 11) {
    return Refusal{400, "an HTTP/1.1 request needs a Host field"};
  }
  for (const auto& field : head) {
    if (field.name() == http::field::content_encoding &&
        !beast::iequals(text::trim(field.value()), "identity")) {
      return Refusal{415, "compressed request bodies are not accepted"};
    }
  }
  auto transfer = head.find(http::field::transfer_encoding);
  if (transfer != head.end() && !beast::iequals(text::trim(transfer->value()), "chunked")) {
    return Refusal{501, "transfer coding not supported (send the body as it is, or chunked)"};
  }
  return std::nullopt;
}

bool safe_field(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c <= ' ' || c == ':' || c == 0x7F) return false;
  }
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

template <class Body>
void put_fields(http::response<Body>& message, const Response& res, unsigned version,
                bool keep_alive) {
  message.version(version);
  message.result(static_cast<unsigned>(res.status));
  for (const auto& [name, value] : res.headers) {
    if (safe_field(name, value)) {
      message.insert(name, value);
    } else {
      log_error("dropped a reply header with a line break: " + name);
    }
  }
  message.keep_alive(keep_alive);
}

bool status_has_no_body(int status) { return status == 204 || status == 304 || status < 200; }

// The path of a target for the log, without its query (which may carry secrets).
std::string_view logged_path(std::string_view target) { return target.substr(0, target.find('?')); }

bool out_of_descriptors(beast::error_code error) {
  return error == boost::system::errc::too_many_files_open ||
         error == boost::system::errc::too_many_files_open_in_system;
}

// How a reply goes out, and what the access log says about its request.
struct ReplyFrame {
  std::string method;
  std::string path;
  bool head_only = false;
  unsigned version = 11;
  bool keep_alive = false;
};

// A file reply and the descriptor slot its open file holds. The message is
// declared last so that the file closes before the slot is given back.
struct FileReply {
  HeldSlot slot;
  http::response<http::file_body> message;
};

template <class Stream>
class Session final : public Connection, public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(Stream stream, HeldSlot slot, ConnectionContext& context)
      : stream_(std::move(stream)),
        slot_(std::move(slot)),
        context_(context),
        buffer_(context.limits.max_head_bytes + context.limits.max_body_bytes + kReadChunk) {}
  ~Session() override { context_.connections.remove(this); }

  void start() {
    if constexpr (kTls) {
      tcp().expires_after(limits().handshake_timeout);
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (error) return self->close();
                                self->wait_for_request();
                              });
    } else {
      wait_for_request();
    }
  }

  void stop() override {
    asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
      self->stopping_ = true;
      if (self->phase_ != Phase::Answering && self->phase_ != Phase::Closing) self->close();
    });
  }

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
  // Answering: a handler runs or its reply is being written.
  enum class Phase { Starting, Waiting, Reading, Answering, Closing };

  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }
  const Limits& limits() const { return context_.limits; }

  void wait_for_request() {
    if (stopping_) return close();
    phase_ = Phase::Waiting;
    parser_.emplace();
    // The parser's own bound on the head applies to its parts one by one;
    // read_head bounds the whole head.
    parser_->header_limit(static_cast<std::uint32_t>(limits().max_head_bytes));
    // The largest any route takes: the parser checks a declared length as
    // soon as the head ends, before on_head can narrow it to the route's.
    parser_->body_limit(std::max(limits().max_body_bytes, limits().max_file_body_bytes));
    head_bytes_ = 0;
    head_fields_.reset();
    // A pipelined request already read is answered without waiting.
    if (buffer_.size() > 0) return read_head();
    // Waiting costs a timer, no thread.
    tcp().expires_after(limits().idle_timeout);
    stream_.async_read_some(
        buffer_.prepare(kReadChunk),
        [self = this->shared_from_this()](beast::error_code error, std::size_t n) {
          if (error) return self->close();
          self->buffer_.commit(n);
          self->read_head();
        });
  }

  void read_head() {
    phase_ = Phase::Reading;
    tcp().expires_after(limits().head_timeout);
    parse_head();
  }

  // Hands the parser what has arrived until the head is complete. Every byte
  // of the head, request line included, counts against one limit.
  void parse_head() {
    beast::error_code error;
    std::size_t used = parser_->put(buffer_.data(), error);
    buffer_.consume(used);
    head_bytes_ += used;
    if (error == http::error::need_more) {
      if (head_bytes_ + buffer_.size() >= limits().max_head_bytes) {
        return refuse_or_close(http::error::header_limit);
      }
      std::size_t room = limits().max_head_bytes - head_bytes_ - buffer_.size();
      return stream_.async_read_some(
          buffer_.prepare(std::min(kReadChunk, room)),
          [self = this->shared_from_this()](beast::error_code error, std::size_t n) {
            if (error) return self->close();
            self->buffer_.commit(n);
            self->parse_head();
          });
    }
    if (error) return refuse_or_close(error);
    if (head_bytes_ > limits().max_head_bytes) {
      return refuse_or_close(http::error::header_limit);
    }
    on_head();
  }

  void on_head() {
    const auto& head = parser_->get();
    head_fields_ = static_cast<std::size_t>(std::distance(head.begin(), head.end()));
    if (auto refusal = refusal_for_head(head)) {
      return refuse(refusal->status, refusal->message);
    }
    if (parser_->is_done()) return answer();
    const std::size_t body_limit = route_body_limit();
    if (auto length = parser_->content_length(); length && *length > body_limit) {
      return refuse_or_close(http::error::body_limit);
    }
    parser_->body_limit(body_limit);
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      return asio::async_write(
          stream_, asio::buffer(kContinue.data(), kContinue.size()),
          [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->close();
            self->read_body();
          });
    }
    read_body();
  }

  void read_body() {
    tcp().expires_after(limits().body_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                       if (error) return self->refuse_or_close(error);
                       self->answer();
                     });
  }

  // Fields that came after a chunked body (trailer fields) are dropped, never
  // taken as part of the head: the head's checks never saw them, and a
  // field such as Authorization must not arrive behind them.
  void drop_trailer_fields() {
    if (!head_fields_) return;
    auto& message = parser_->get();
    auto field = message.begin();
    std::advance(field, std::min(*head_fields_, static_cast<std::size_t>(std::distance(
                                                    message.begin(), message.end()))));
    while (field != message.end()) field = message.erase(field);
  }

  // The body limit of the route the request under way goes to.
  std::size_t route_body_limit() {
    if (!context_.takes_file) return limits().max_body_bytes;
    const auto& head = parser_->get();
    auto target = parse_target(head.target());
    bool file = target && context_.takes_file(std::string(head.method_string()), target->path);
    return file ? limits().max_file_body_bytes : limits().max_body_bytes;
  }

  void refuse_or_close(beast::error_code error) {
    auto refusal = refusal_for(
        error, limits(),
        error == http::error::body_limit ? route_body_limit() : limits().max_body_bytes);
    if (!refusal || stopping_) return close();
    refuse(refusal->status, refusal->message);
  }

  // Answers with an error and ends the connection: after a framing fault the
  // rest of the stream cannot be trusted.
  void refuse(int status, const std::string& message) {
    phase_ = Phase::Answering;
    drop_trailer_fields();
    const auto& head = parser_->get();
    Request request;
    for (const auto& field : head) {
      request.headers.emplace(field.name_string(), field.value());
    }
    Response res;
    send_error(res, status, message);
    apply_cors(context_.config, request, res);
    ReplyFrame frame{std::string(head.method_string()), std::string(logged_path(head.target())),
                     false, head.version() == 10 ? 10u : 11u, false};
    reply(std::move(res), std::move(frame));
  }

  // Hands the request to a worker; the reply comes back to this connection.
  void answer() {
    phase_ = Phase::Answering;
    drop_trailer_fields();
    auto& head = parser_->get();
    auto target = parse_target(head.target());
    if (!target) return refuse(400, "the address must be a path of UTF-8 text");
    Request request;
    request.method = std::string(head.method_string());
    request.path = std::move(target->path);
    request.params = std::move(target->params);
    for (const auto& field : head) {
      request.headers.emplace(field.name_string(), field.value());
    }
    request.body = std::move(head.body());
    ReplyFrame frame{request.method, request.path, head.method() == http::verb::head,
                     head.version(), head.keep_alive()};
    // The guard keeps the network threads running while the worker is busy.
    asio::post(context_.workers, [self = this->shared_from_this(), request = std::move(request),
                                  guard = asio::make_work_guard(stream_.get_executor()),
                                  frame = std::move(frame)]() mutable {
      Response res;
      try {
        self->context_.answer(request, res);
      } catch (const std::exception& error) {
        log_error(request.method + ' ' + request.path + ": " + error.what());
        res = Response{};
        send_error(res, 500, "internal error");
      }
      asio::post(self->stream_.get_executor(),
                 [self, res = std::move(res), frame = std::move(frame)]() mutable {
                   self->reply(std::move(res), std::move(frame));
                 });
    });
  }

  // Sends the reply and logs the status that actually goes out, which for a
  // file can still change here.
  void reply(Response res, ReplyFrame frame) {
    frame.keep_alive = frame.keep_alive && !stopping_;
    if (res.file) {
      if (auto message = open_file_reply(res, frame)) {
        log_request(frame.method, frame.path, res.status);
        if (frame.head_only) {
          return send_head(res, frame, message->body().size());
        }
        return send(std::move(message), frame.keep_alive);
      }
    }
    log_request(frame.method, frame.path, res.status);
    if (frame.head_only) return send_head(res, frame, res.body.size());
    auto message = std::make_shared<http::response<http::string_body>>();
    put_fields(*message, res, frame.version, frame.keep_alive);
    if (!status_has_no_body(res.status)) {
      message->body() = std::move(res.body);
      message->content_length(message->body().size());
    }
    send(std::move(message), frame.keep_alive);
  }

  // The file of a file reply, opened with a descriptor slot of its own; on
  // failure res becomes the error that goes out instead.
  std::shared_ptr<http::response<http::file_body>> open_file_reply(Response& res,
                                                                   const ReplyFrame& frame) {
    auto slot = context_.connections.take_file_slot();
    beast::error_code error =
        boost::system::errc::make_error_code(boost::system::errc::too_many_files_open);
    std::shared_ptr<FileReply> owner;
    if (slot) {
      owner = std::make_shared<FileReply>(FileReply{std::move(*slot), {}});
      owner->message.body().open(res.file->c_str(), beast::file_mode::scan, error);
    }
    if (!error) {
      std::shared_ptr<http::response<http::file_body>> message(owner, &owner->message);
      put_fields(*message, res, frame.version, frame.keep_alive);
      message->content_length(message->body().size());
      return message;
    }
    res = Response{};
    if (out_of_descriptors(error)) {
      // Busy, not missing: the client may well get the file a moment later.
      send_error(res, 503, "too busy to send the file now; try again shortly");
      res.set_header("Retry-After", "1");
    } else {
      send_error(res, 404, "file not found");
    }
    return nullptr;
  }

  // HEAD: the fields a GET would carry, its length included, and no body.
  void send_head(const Response& res, const ReplyFrame& frame, std::uint64_t size) {
    auto message = std::make_shared<http::response<http::empty_body>>();
    put_fields(*message, res, frame.version, frame.keep_alive);
    if (!status_has_no_body(res.status)) message->content_length(size);
    send(std::move(message), frame.keep_alive);
  }

  template <class Body>
  void send(std::shared_ptr<http::response<Body>> message, bool keep_alive) {
    auto serializer = std::make_shared<http::response_serializer<Body>>(*message);
    write_part(std::move(message), std::move(serializer), keep_alive);
  }

  // Writes piece by piece, so that the stall timeout restarts on progress:
  // a large file to a slow but steady client is fine, a stopped one is not.
  template <class Body>
  void write_part(std::shared_ptr<http::response<Body>> message,
                  std::shared_ptr<http::response_serializer<Body>> serializer, bool keep_alive) {
    tcp().expires_after(limits().write_stall_timeout);
    auto& parts = *serializer;
    http::async_write_some(stream_, parts,
                           [self = this->shared_from_this(), message = std::move(message),
                            serializer = std::move(serializer),
                            keep_alive](beast::error_code error, std::size_t) mutable {
                             if (error) return self->close();
                             if (!serializer->is_done()) {
                               return self->write_part(std::move(message), std::move(serializer),
                                                       keep_alive);
                             }
                             // The reply's file (and its slot) goes before the next request.
                             serializer.reset();
                             message.reset();
                             if (keep_alive && !self->stopping_) return self->wait_for_request();
                             self->finish();
                           });
  }

  // Ends the connection after its last reply. Plain TCP: stop sending, then
  // read and drop what the client still sends for a moment, so that a reset
  // cannot destroy the reply before the client has read it.
  void finish() {
    phase_ = Phase::Closing;
    tcp().expires_after(limits().linger_timeout);
    if constexpr (kTls) {
      stream_.async_shutdown(
          [self = this->shared_from_this()](beast::error_code) { self->close(); });
    } else {
      beast::error_code ignored;
      tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
      buffer_.consume(buffer_.size());
      drain();
    }
  }

  void drain() {
    stream_.async_read_some(
        buffer_.prepare(kReadChunk),
        [self = this->shared_from_this()](beast::error_code error, std::size_t n) {
          self->drained_ += n;
          if (error || self->drained_ > self->limits().linger_bytes) return self->close();
          self->drain();
        });
  }

  void close() {
    phase_ = Phase::Closing;
    tcp().close();
  }

  Stream stream_;
  HeldSlot slot_;
  ConnectionContext& context_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // The head's size so far, and its number of fields once it is complete.
  std::size_t head_bytes_ = 0;
  std::optional<std::size_t> head_fields_;
  Phase phase_ = Phase::Starting;
  bool stopping_ = false;
  std::size_t drained_ = 0;
};

template <class Stream>
void launch(Stream stream, HeldSlot slot, ConnectionContext& context) {
  // Everything a session does runs on its socket's strand, starting now.
  auto executor = beast::get_lowest_layer(stream).get_executor();
  auto session = std::make_shared<Session<Stream>>(std::move(stream), std::move(slot), context);
  context.connections.add(session);
  asio::dispatch(executor, [session] { session->start(); });
}

}  // namespace

void serve_connection(asio::ip::tcp::socket socket, HeldSlot slot, ConnectionContext& context,
                      asio::ssl::context* tls) {
  if (tls) {
    launch(beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), std::move(slot), context);
  } else {
    launch(beast::tcp_stream(std::move(socket)), std::move(slot), context);
  }
}

}  // namespace tallyhold
