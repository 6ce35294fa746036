#pragma once
#include <atomic>
#include <memory>
#include <span>

#include "app/config.hpp"
#include "asset_table/asset_table.h"
#include "http/limits.hpp"
#include "http/message.hpp"
#include "http/reply_cache.hpp"
#include "http/router.hpp"
#include "ops/metrics.hpp"
#include "ops/readiness.hpp"
#include "store/store.hpp"

namespace tallyhold::oidc {
class OidcClient;
}
namespace tallyhold::discord {
class DiscordClient;
}

namespace tallyhold {

// The HTTP side of the service: an event-driven server (Boost.Beast on Asio)
// in front of one dispatcher, with CORS, the JSON error form, the limits of
// Limits and the static interface. Connections wait on timers, not
// threads; handlers and store work run on a small pool of workers.
class ServiceServer {
 public:
  ServiceServer(Config config, Store& store, Limits limits = {});
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;
  ~ServiceServer();

  // Binds the configured address (port 0 picks a free one); returns the port or -1.
  int bind();
  // Serves until stop() is called; false when serving failed.
  bool listen();
  // Safe to call from any thread, also before listen(). New connections are
  // refused at once; requests under way are answered (for up to
  // Limits::stop_grace) before listen() returns.
  void stop();
  bool running() const { return running_; }
  // False when the TLS certificate or key could not be loaded.
  bool valid() const { return valid_; }
  const Config& config() const { return config_; }
  // The interface compiled into the executable, served when no --ui folder
  // is given. Set before listen().
  void set_embedded_interface(std::span<const assets::AssetEntry> table) { embedded_ui_ = table; }

 private:
  struct Network;

  void dispatch(const Request& request, Response& res);
  // The route's label for the metrics.
  std::string answer(const Request& request, Response& res);
  void run_route(const Router::Match& match, const Request& request, Response& res);
  // The operators' listener: metrics, health and readiness, nothing else.
  void answer_operations(const Request& request, Response& res);

  Config config_;
  Limits limits_;
  Store& store_;
  Router router_;
  bool valid_ = true;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_requested_{false};
  std::span<const assets::AssetEntry> embedded_ui_;
  std::unique_ptr<oidc::OidcClient> oidc_;
  std::unique_ptr<discord::DiscordClient> discord_;
  Metrics metrics_;
  ReplyCache reply_cache_;
  ReadinessCheck readiness_;
  std::unique_ptr<Network> network_;
};

}  // namespace tallyhold
