/*
 * Sends one HTTP/1.1 request and waits for the reply, driving asynchronous Boost.Asio calls on a
 * private io_context so that fetch blocks like a plain function. fetch checks the address,
 * resolves, connects and, for https, does the TLS handshake; exchange then writes the request and
 * reads the reply over either kind of stream. Handlers report through locals captured by
 * reference, so the io_context must not run again once those are gone.
 */
#include "auth/oidc/http_client.hpp"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>

namespace tallyhold {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A body over 1 MiB makes the read fail, and exchange turns that into a FetchError.
constexpr std::size_t kReplyLimit = 1024 * 1024;

// `stream` carries the bytes and `timed` is the TCP layer that owns the timer. Over plain HTTP
// they are the same object; over TLS `timed` lies beneath `stream`.
template <class Stream>
FetchReply exchange(Stream& stream, beast::tcp_stream& timed, const Url& url,
                    const FetchRequest& request, asio::io_context& io,
                    std::chrono::steady_clock::time_point deadline) {
  http::request<http::string_body> message;
  message.method_string(request.method);
  message.target(url.target);
  message.version(11);
  // Cuts the scheme and "://" off the origin: for "https" that is 5 + 3 = 8 characters.
  message.set(http::field::host, url.origin().substr(url.scheme.size() + 3));
  message.set(http::field::user_agent, "tallyhold-service");
  message.set(http::field::accept, "application/json");
  message.set(http::field::connection, "close");
  // set replaces a field of the same name, so a caller's header wins over the defaults above.
  for (const auto& [name, value] : request.headers) message.set(name, value);
  // A POST goes through here even with an empty body, so that prepare_payload states its length as
  // 0.
  if (!request.body.empty() || request.method == "POST") {
    message.set(http::field::content_type, request.content_type);
    message.body() = request.body;
    message.prepare_payload();
  }

  beast::error_code failure;
  bool done = false;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kReplyLimit);
  parser.header_limit(64 * 1024);
  timed.expires_at(deadline);
  http::async_write(stream, message, [&](beast::error_code error, std::size_t) {
    if (error) {
      failure = error;
      done = true;
      return;
    }
    timed.expires_at(deadline);
    http::async_read(stream, buffer, parser, [&](beast::error_code read_error, std::size_t) {
      failure = read_error;
      done = true;
    });
  });
  // The previous run ended by running out of work, which leaves the io_context stopped; without
  // restart, run would return at once and no handler would be called.
  io.restart();
  io.run();
  if (!done || failure) {
    throw FetchError("no reply from " + url.origin() + ": " +
                     (failure ? failure.message() : std::string("timed out")));
  }
  FetchReply reply;
  reply.status = static_cast<int>(parser.get().result_int());
  reply.content_type = std::string(parser.get()[http::field::content_type]);
  reply.body = std::move(parser.get().body());
  return reply;
}

}  // namespace

FetchReply fetch(const FetchRequest& request, std::chrono::milliseconds timeout) {
  auto url = parse_url(request.url);
  if (!url) throw FetchError("not an http(s) address");
  const bool tls = url->scheme == "https";
  if (!tls && !loopback_host(url->host)) {
    throw FetchError("plain http is only used for loopback addresses: " + url->origin());
  }
  // An absolute time, so the stages share one budget: with 10 s, a connection ready after 4 s
  // leaves 6 s for the request and reply.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  asio::io_context io;
  beast::error_code error;

  // Resolve and connect within the same deadline.
  tcp::resolver resolver(io);
  std::optional<tcp::resolver::results_type> endpoints;
  resolver.async_resolve(url->host, url->port,
                         [&](beast::error_code resolved, tcp::resolver::results_type results) {
                           error = resolved;
                           if (!resolved) endpoints = std::move(results);
                         });
  // The resolver has no timer of its own, so the run itself is bounded. On a timeout the handler
  // has not run, `error` is still clear and the message carries no reason.
  io.run_until(deadline);
  if (!endpoints) {
    resolver.cancel();
    throw FetchError("cannot resolve " + url->host + (error ? ": " + error.message() : ""));
  }

  if (!tls) {
    beast::tcp_stream stream(io);
    stream.expires_at(deadline);
    bool connected = false;
    stream.async_connect(*endpoints, [&](beast::error_code connect_error, auto) {
      error = connect_error;
      connected = !connect_error;
    });
    io.restart();
    io.run();
    if (!connected) throw FetchError("cannot connect to " + url->origin() + ": " + error.message());
    return exchange(stream, stream, *url, request, io, deadline);
  }

  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_default_verify_paths();
  context.set_verify_mode(asio::ssl::verify_peer);
  context.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                      asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
  beast::ssl_stream<beast::tcp_stream> stream(io, context);
  // Server name for the handshake, and the name the certificate must carry.
  if (!SSL_set_tlsext_host_name(stream.native_handle(), url->host.c_str()) ||
      !SSL_set1_host(stream.native_handle(), url->host.c_str())) {
    throw FetchError("cannot set up TLS for " + url->host);
  }
  // The timer belongs to the TCP layer, yet it also bounds the handshake, whose reads and writes
  // pass through that layer.
  auto& timed = beast::get_lowest_layer(stream);
  timed.expires_at(deadline);
  bool ready = false;
  timed.async_connect(*endpoints, [&](beast::error_code connect_error, auto) {
    error = connect_error;
    if (connect_error) return;
    timed.expires_at(deadline);
    stream.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code shaken) {
      error = shaken;
      ready = !shaken;
    });
  });
  io.restart();
  io.run();
  // `ready` is set only after the handshake, so a failed connection and a rejected certificate
  // both end here with their own error text.
  if (!ready) {
    throw FetchError("cannot open a TLS connection to " + url->origin() + ": " + error.message());
  }
  return exchange(stream, timed, *url, request, io, deadline);
}

}  // namespace tallyhold
