#pragma once
#include <httplib.h>

#include <memory>

#include "app/config.hpp"
#include "http/router.hpp"
#include "store/store.hpp"

namespace tallyhold {

// The HTTP side of the service: one dispatcher in front of the route table,
// with CORS, the JSON error form, body limits and the static interface.
class ServiceServer {
 public:
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024;

  ServiceServer(Config config, Store& store);
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Binds the configured address (port 0 picks a free one); returns the port or -1.
  int bind();
  // Serves until stop() is called; false when serving failed.
  bool listen();
  // Safe to call from any thread; requests under way finish first.
  void stop();
  bool running() const { return server_->is_running(); }
  // False when the TLS certificate or key could not be loaded.
  bool valid() const { return server_->is_valid(); }
  const Config& config() const { return config_; }

 private:
  void dispatch(const httplib::Request& request, httplib::Response& res);
  void run_route(const Router::Match& match, const httplib::Request& request,
                 httplib::Response& res);

  Config config_;
  Store& store_;
  Router router_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace tallyhold
