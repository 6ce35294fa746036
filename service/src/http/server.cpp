#include "http/server.hpp"

#include <iostream>

#include "auth/sessions.hpp"
#include "http/api_error.hpp"
#include "http/cors.hpp"
#include "http/reply.hpp"
#include "http/static_files.hpp"

namespace tallyhold {

namespace {

std::string reason_for(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 413:
      return "request body too large (at most 64 KiB)";
    case 414:
      return "request address too long";
    case 415:
      return "unsupported content type";
    default:
      return status >= 500 ? "internal error" : "request refused";
  }
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

ServiceServer::ServiceServer(Config config, Store& store)
    : config_(std::move(config)), store_(store) {
  register_routes(router_);
  if (config_.tls()) {
    server_ =
        std::make_unique<httplib::SSLServer>(config_.tls_cert->c_str(), config_.tls_key->c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->set_payload_max_length(kMaxBodyBytes);
  // Without TCP_NODELAY a reply written in two parts waits for the peer's
  // delayed ACK: about 40 ms per request on a kept-alive connection.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100);
  server_->set_read_timeout(30, 0);
  server_->set_write_timeout(30, 0);

  auto handler = [this](const httplib::Request& request, httplib::Response& res) {
    dispatch(request, res);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  // Statuses the library sets itself (oversized or malformed requests) get
  // the same JSON form as everything else.
  server_->set_error_handler([this](const httplib::Request& request, httplib::Response& res) {
    if (res.body.empty() && res.status != 204) send_error(res, res.status, reason_for(res.status));
    apply_cors(config_, request, res);
  });
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send_error(res, 500, "internal error");
      });
  // Paths only: queries and headers may carry secrets and are never logged.
  server_->set_logger([](const httplib::Request& request, const httplib::Response& res) {
    std::clog << request.method << ' ' << request.path << ' ' << res.status << '\n';
  });
}

int ServiceServer::bind() {
  if (!server_->is_valid()) return -1;
  int port = config_.listen_port;
  if (port == 0) {
    port = server_->bind_to_any_port(config_.listen_host);
  } else if (!server_->bind_to_port(config_.listen_host, port)) {
    port = -1;
  }
  if (port > 0) config_.listen_port = port;
  return port;
}

bool ServiceServer::listen() { return server_->listen_after_bind(); }

void ServiceServer::stop() { server_->stop(); }

void ServiceServer::dispatch(const httplib::Request& request, httplib::Response& res) {
  apply_cors(config_, request, res);
  if (request.method == "OPTIONS") {
    answer_preflight(config_, request, res);
    return;
  }
  auto match = router_.match(request.method, request.path);
  if (match.route) {
    run_route(match, request, res);
    return;
  }
  if (!match.allowed_methods.empty()) {
    res.set_header("Allow", join(match.allowed_methods));
    send_error(res, 405, "method not allowed");
    return;
  }
  bool api_path = request.path == "/api" || request.path.starts_with("/api/");
  if (!api_path && config_.ui_dir && (request.method == "GET" || request.method == "HEAD") &&
      serve_interface(*config_.ui_dir, request, res)) {
    return;
  }
  send_error(res, 404, "not found");
}

void ServiceServer::run_route(const Router::Match& match, const httplib::Request& request,
                              httplib::Response& res) {
  const Route& route = *match.route;
  // GETs only read, so they run beside each other on snapshots; the rest
  // run one at a time, each as a single transaction.
  const bool reads_only = route.method == "GET";
  std::optional<sessions::Authenticated> signed_in;
  const httplib::Headers headers_before = res.headers;
  try {
    auto work = [&](Repository& repo) {
      // A store may run a write again from the start when it collided with
      // another writer: each run begins with a fresh reply.
      res.status = -1;
      res.headers = headers_before;
      res.body.clear();
      Call call{request, match.params, repo, config_, std::nullopt};
      if (route.access == Access::SignedIn) {
        auto token = sessions::bearer_token(request.get_header_value("Authorization"));
        if (token) signed_in = sessions::authenticate(repo, config_, *token);
        if (!signed_in) throw unauthorized();
        call.user = signed_in->user;
        if (!reads_only && signed_in->refresh_due) sessions::refresh(repo, signed_in->token_hash);
      }
      route.handler(call, res);
    };
    if (reads_only) {
      store_.read(work);
    } else {
      store_.transaction(work);
    }
  } catch (const ApiError& error) {
    res.headers.erase("Location");
    if (error.status() == 401) res.set_header("WWW-Authenticate", "Bearer");
    send_error(res, error.status(), error.what());
  } catch (const std::exception& error) {
    std::cerr << "error: " << request.method << ' ' << request.path << ": " << error.what() << '\n';
    send_error(res, 500, "internal error");
  }
  if (reads_only && signed_in && signed_in->refresh_due) {
    try {
      store_.transaction([&](Repository& repo) { sessions::refresh(repo, signed_in->token_hash); });
    } catch (const std::exception& error) {
      // The reply stands; the session is simply refreshed on a later request.
      std::cerr << "error: refreshing a session: " << error.what() << '\n';
    }
  }
}

}  // namespace tallyhold
