#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/config.hpp"
#include "http/client_slots.hpp"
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

class ConnectionSet;

// A slot of ConnectionSet, given back when this is destroyed.
class HeldSlot {
 public:
  HeldSlot(ConnectionSet& set, std::optional<std::string> client)
      : set_(&set), client_(std::move(client)) {}
  HeldSlot(HeldSlot&& other) noexcept
      : set_(std::exchange(other.set_, nullptr)), client_(std::move(other.client_)) {}
  HeldSlot& operator=(HeldSlot&&) = delete;
  HeldSlot(const HeldSlot&) = delete;
  ~HeldSlot();

 private:
  ConnectionSet* set_;
  std::optional<std::string> client_;  // empty for a file's slot
};

// The live connections and the descriptors their clients hold (see
// ClientSlots): counted for the limits, stopped together.
class ConnectionSet {
 public:
  ConnectionSet(std::size_t total_slots, std::size_t slots_per_client)
      : slots_(total_slots, slots_per_client) {}

  // A slot for a new connection from client; nullopt when none is left or
  // the client holds its share.
  std::optional<HeldSlot> take_connection_slot(const std::string& client);
  // A slot for a file about to be opened; nullopt when none is left.
  std::optional<HeldSlot> take_file_slot();

  void add(const std::shared_ptr<Connection>& connection);
  void remove(const Connection* connection);
  std::size_t size() const;
  void stop_all();

 private:
  friend class HeldSlot;
  void give_back(const std::optional<std::string>& client);

  mutable std::mutex mutex_;
  ClientSlots slots_;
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
  // Whether a request (method, decoded path) may carry a body up to
  // limits.max_file_body_bytes rather than limits.max_body_bytes; asked when
  // its head has arrived. None: no route does.
  std::function<bool(const std::string&, const std::string&)> takes_file = {};
};

// Takes over an accepted socket and the slot it holds, and serves requests
// on it, one after the other in the order they came (pipelining), until
// either side closes. With tls, the connection speaks HTTPS. Every wait and
// size is bounded by context.limits.
void serve_connection(boost::asio::ip::tcp::socket socket, HeldSlot slot,
                      ConnectionContext& context, boost::asio::ssl::context* tls);

}  // namespace tallyhold
