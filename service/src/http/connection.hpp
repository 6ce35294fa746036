#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "app/config.hpp"
#include "http/limits.hpp"
#include "http/message.hpp"

namespace tallyhold {

// A live connection as the server sees it, so that a stop can reach it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Closes at once when no request is under way, else right after its reply.
  // Safe to call from any thread.
  virtual void stop() = 0;
};

// The live connections: counted for the connection limit, stopped together.
class ConnectionSet {
 public:
  void add(const std::shared_ptr<Connection>& connection);
  void remove(const Connection* connection);
  std::size_t size() const;
  void stop_all();

 private:
  mutable std::mutex mutex_;
  std::unordered_map<const Connection*, std::weak_ptr<Connection>> live_;
};

// What every connection shares with the server.
struct ConnectionContext {
  const Config& config;
  const Limits& limits;
  // The loop of the worker threads, which run the handlers and the store work
  // (which may block).
  boost::asio::io_context& workers;
  // Answers one request; called on a worker thread.
  std::function<void(const Request&, Response&)> answer;
  ConnectionSet& connections;
};

// Takes over an accepted socket and serves requests on it, one after the
// other in the order they came (pipelining), until either side closes. With
// tls, the connection speaks HTTPS. Every wait and size is bounded by context.limits.
void serve_connection(boost::asio::ip::tcp::socket socket, ConnectionContext& context,
                      boost::asio::ssl::context* tls);

}  // namespace tallyhold
