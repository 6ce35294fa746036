#include "http/server.hpp"

#include <openssl/crypto.h>
#include <sys/resource.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "auth/discord/discord_client.hpp"
#include "auth/oidc/oidc_client.hpp"
#include "auth/sessions.hpp"
#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "handlers/handlers.hpp"
#include "http/access_log.hpp"
#include "http/api_error.hpp"
#include "http/client_slots.hpp"
#include "http/connection.hpp"
#include "http/cors.hpp"
#include "http/embedded_interface.hpp"
#include "http/list_tag.hpp"
#include "http/reply.hpp"
#include "http/representation.hpp"
#include "http/static_files.hpp"

namespace tallyhold {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// A refused request: its status and message, and no redirect left behind.
void refuse(Response& res, const ApiError& error) {
  res.headers.erase("Location");
  if (error.status() == 401) res.set_header("WWW-Authenticate", "Bearer");
  send_error(res, error.status(), error.what());
}

std::optional<asio::ssl::context> tls_context(const Config& config, bool& valid) {
  if (!config.tls()) return std::nullopt;
  asio::ssl::context tls(asio::ssl::context::tls_server);
  tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1);
  boost::system::error_code error;
  tls.use_certificate_chain_file(*config.tls_cert, error);
  if (!error) tls.use_private_key_file(*config.tls_key, asio::ssl::context::pem, error);
  valid = !error;
  return tls;
}

// Whether an Authorization header carries the expected bearer token; any
// header does when none is expected. Compared in constant time.
bool bearer_matches(const std::string& header, const std::optional<std::string>& expected) {
  if (!expected) return true;
  auto token = sessions::bearer_token(header);
  return token && token->size() == expected->size() &&
         CRYPTO_memcmp(token->data(), expected->data(), expected->size()) == 0;
}

// The soft limit on open files (raised to the hard one at start).
std::size_t open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

// The network side: the event loop, the listening socket, the live
// connections and the worker pool. Members are destroyed bottom-up, so the
// connection set outlives every handler the loop still holds.
struct ServiceServer::Network {
  explicit Network(ServiceServer& server)
      : server(server),
        connections(client_slot_total(server.limits_.max_connections, open_file_limit(),
                                      server.limits_.reserved_descriptors),
                    server.limits_.max_connections_per_client),
        io(server.limits_.network_threads),
        tls(tls_context(server.config_, server.valid_)),
        context{server.config_,
                server.limits_,
                workers,
                [&server](const Request& request, Response& res) { server.dispatch(request, res); },
                connections,
                [&server](const std::string& method, const std::string& path) {
                  return server.router_.takes_file(method, path);
                }},
        // No route of the operators' listener takes a body.
        operations_context{server.config_, server.limits_, workers,
                           [&server](const Request& request, Response& res) {
                             server.answer_operations(request, res);
                           },
                           connections} {}

  // A listening socket and what its connections are served with.
  struct Listener {
    tcp::acceptor& acceptor;
    asio::steady_timer& retry;
    ConnectionContext& context;
    asio::ssl::context* tls;
  };
  Listener public_listener() { return {acceptor, timer, context, tls ? &*tls : nullptr}; }
  Listener operations_listener() {
    return {operations_acceptor, operations_retry, operations_context, nullptr};
  }
  void accept(Listener listener);
  // Serves an accepted connection, or closes it when it gets no slot.
  void admit(tcp::socket socket, const Listener& listener);
  void begin_stop();
  void wait_for_connections(std::chrono::steady_clock::time_point deadline);

  ServiceServer& server;
  ConnectionSet connections;
  asio::io_context io;
  // The workers' own loop; its threads start in listen(), like the network's,
  // so that they inherit the signal mask set up before serving begins.
  asio::io_context workers;
  std::optional<asio::ssl::context> tls;
  // The acceptor and the stop timer share one strand, so a stop never races an accept.
  asio::strand<asio::io_context::executor_type> control = asio::make_strand(io);
  tcp::acceptor acceptor{control};
  asio::steady_timer timer{control};
  ConnectionContext context;
  // The operators' listener: plain HTTP, its own answers only.
  tcp::acceptor operations_acceptor{control};
  asio::steady_timer operations_retry{control};
  ConnectionContext operations_context;
};

void ServiceServer::Network::accept(Listener listener) {
  listener.acceptor.async_accept(
      asio::make_strand(io), [this, listener](boost::system::error_code error, tcp::socket socket) {
        if (!listener.acceptor.is_open()) return;
        if (error) {
          // Out of file descriptors (or the like): try again shortly rather than spin.
          listener.retry.expires_after(std::chrono::milliseconds(100));
          listener.retry.async_wait([this, listener](boost::system::error_code waited) {
            if (!waited) accept(listener);
          });
          return;
        }
        admit(std::move(socket), listener);
        accept(listener);
      });
}

void ServiceServer::Network::admit(tcp::socket socket, const Listener& listener) {
  boost::system::error_code error;
  auto peer = socket.remote_endpoint(error);
  auto slot = error ? std::nullopt : connections.take_connection_slot(client_key(peer.address()));
  if (!slot) {
    // Over the limit, or this client holds its share: closed at once.
    socket.close(error);
    return;
  }
  socket.set_option(tcp::no_delay(true), error);
  serve_connection(std::move(socket), std::move(*slot), listener.context, listener.tls);
}

void ServiceServer::Network::begin_stop() {
  boost::system::error_code ignored;
  acceptor.close(ignored);
  operations_acceptor.close(ignored);
  operations_retry.cancel();
  timer.cancel();
  connections.stop_all();
  wait_for_connections(std::chrono::steady_clock::now() + server.limits_.stop_grace);
}

// The loop ends by itself once the last connection has closed; past the
// deadline, replies still under way are dropped.
void ServiceServer::Network::wait_for_connections(std::chrono::steady_clock::time_point deadline) {
  if (connections.size() == 0) return;
  if (std::chrono::steady_clock::now() >= deadline) {
    io.stop();
    return;
  }
  timer.expires_after(std::chrono::milliseconds(20));
  timer.async_wait([this, deadline](boost::system::error_code) { wait_for_connections(deadline); });
}

ServiceServer::ServiceServer(Config config, Store& store, Limits limits)
    : config_(std::move(config)),
      limits_(limits),
      store_(store),
      reply_cache_(config_.reply_cache_mib * std::size_t{1024 * 1024}) {
  if (config_.connections_per_client) {
    limits_.max_connections_per_client = *config_.connections_per_client;
  }
  register_routes(router_);
  network_ = std::make_unique<Network>(*this);
}

ServiceServer::~ServiceServer() = default;

namespace {

// Opens the acceptor on host:port; the port bound, or -1.
int open_acceptor(tcp::acceptor& acceptor, asio::io_context& io, const std::string& host,
                  int port) {
  boost::system::error_code error;
  auto address = asio::ip::make_address(host, error);
  tcp::endpoint endpoint;
  if (!error) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(io);
    auto found = resolver.resolve(host, std::to_string(port), error);
    if (error || found.empty()) return -1;
    endpoint = found.begin()->endpoint();
  }
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    acceptor.close(error);
    return -1;
  }
  return acceptor.local_endpoint().port();
}

}  // namespace

int ServiceServer::bind() {
  if (!valid_) return -1;
  const int port =
      open_acceptor(network_->acceptor, network_->io, config_.listen_host, config_.listen_port);
  if (port < 0) return -1;
  config_.listen_port = port;
  if (auto& operations = config_.operations_listen) {
    const int bound = open_acceptor(network_->operations_acceptor, network_->io, operations->host,
                                    operations->port);
    if (bound < 0) {
      boost::system::error_code ignored;
      network_->acceptor.close(ignored);
      return -1;
    }
    operations->port = bound;
  }
  // The default return address names the port just bound (port 0 picks one).
  if (auto oidc = config_.oidc_client()) oidc_ = std::make_unique<oidc::OidcClient>(*oidc, store_);
  if (auto discord = config_.discord_client()) {
    discord_ = std::make_unique<discord::DiscordClient>(*discord, store_);
  }
  return config_.listen_port;
}

bool ServiceServer::listen() {
  auto& network = *network_;
  if (!network.acceptor.is_open()) return false;
  running_ = true;
  asio::post(network.control, [&network] {
    network.accept(network.public_listener());
    if (network.operations_acceptor.is_open()) network.accept(network.operations_listener());
  });
  auto run = [](asio::io_context& loop) {
    for (;;) {
      try {
        loop.run();
        return;
      } catch (const std::exception& error) {
        log_error(std::string("event loop: ") + error.what());
      }
    }
  };
  auto workers_wanted = asio::make_work_guard(network.workers);
  std::vector<std::thread> workers;
  for (int i = 0; i < limits_.worker_threads; ++i) {
    workers.emplace_back([&] { run(network.workers); });
  }
  std::vector<std::thread> extra;
  for (int i = 1; i < limits_.network_threads; ++i) {
    extra.emplace_back([&] { run(network.io); });
  }
  run(network.io);
  for (auto& thread : extra) thread.join();
  // Handlers still running (only after a forced stop) finish before the store may close.
  workers_wanted.reset();
  for (auto& thread : workers) thread.join();
  running_ = false;
  return true;
}

void ServiceServer::stop() {
  if (stop_requested_.exchange(true)) return;
  auto& network = *network_;
  asio::post(network.control, [&network] { network.begin_stop(); });
}

void ServiceServer::dispatch(const Request& request, Response& res) {
  const auto start = std::chrono::steady_clock::now();
  const std::string route = answer(request, res);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  metrics_.count_request(route, request.method, res.status, took.count());
}

std::string ServiceServer::answer(const Request& request, Response& res) {
  apply_cors(config_, request, res);
  if (request.method == "OPTIONS") {
    answer_preflight(config_, request, res);
    return "preflight";
  }
  auto match = router_.match(request.method, request.path);
  if (match.route) {
    run_route(match, request, res);
    return route_label(match.route->source);
  }
  if (!match.allowed_methods.empty()) {
    res.set_header("Allow", join(match.allowed_methods));
    send_error(res, 405, "method not allowed");
    return "method not allowed";
  }
  bool api_path = request.path == "/api" || request.path.starts_with("/api/");
  if (!api_path && (request.method == "GET" || request.method == "HEAD")) {
    bool served = config_.ui_dir ? serve_interface(*config_.ui_dir, request, res)
                                 : serve_embedded_interface(embedded_ui_, request, res);
    if (served) return "interface";
  }
  send_error(res, 404, "not found");
  return "not found";
}

void ServiceServer::answer_operations(const Request& request, Response& res) {
  const auto start = std::chrono::steady_clock::now();
  std::string route = "not found";
  if (request.method != "GET" && request.method != "HEAD") {
    res.set_header("Allow", "GET, HEAD");
    send_error(res, 405, "method not allowed");
    route = "method not allowed";
  } else if (request.path == "/metrics") {
    route = "/metrics";
    if (!bearer_matches(request.get_header_value("Authorization"), config_.metrics_token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      send_error(res, 401, "the metrics need the operators' token");
    } else {
      res.status = 200;
      res.set_header("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
      res.set_header("Cache-Control", "no-store");
      auto figures = read_process_figures();
      figures.reply_cache_bytes = reply_cache_.bytes_held();
      res.body = metrics_.prometheus_text(network_->connections.size(), figures);
    }
  } else if (request.path == "/healthz" || request.path == "/readyz") {
    route = request.path;
    OutsideCall call{request, store_, config_, nullptr, nullptr, &metrics_, &readiness_};
    if (request.path == "/healthz") {
      handlers::health(call, res);
    } else {
      handlers::readiness(call, res);
    }
  } else {
    send_error(res, 404, "not found");
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  metrics_.count_request("operations " + route, request.method, res.status, took.count());
}

namespace {

// The tag of a list read, known before the list is built. The caller's right
// to read the clan is checked first: a tag given back is answered only to
// someone who may read what it stands for.
RevisionedRead revisioned_read(const Route& route, Call& call) {
  std::optional<Id> org_id;
  if (route.list_source == ListSource::clan) {
    org_id = call.id_param(0, "clan");
    clan_standing(call.repo, call.caller(), *org_id);
  }
  auto revision = call.repo.list_revision(org_id);
  if (!revision) throw not_found("clan");
  std::string key =
      list_request_key(call.caller().id, call.caller().is_platform_admin, call.request);
  std::string digest = list_digest(*revision, key);
  return RevisionedRead{std::move(digest), std::move(key)};
}

}  // namespace

void ServiceServer::run_route(const Router::Match& match, const Request& request, Response& res) {
  const Route& route = *match.route;
  if (route.outside) {
    try {
      OutsideCall call{request,        store_,    config_,    oidc_.get(),
                       discord_.get(), &metrics_, &readiness_};
      route.outside(call, res);
    } catch (const ApiError& error) {
      refuse(res, error);
    } catch (const DomainError& error) {
      refuse(res, ApiError(error));
    } catch (const std::exception& error) {
      log_error(request.method + ' ' + request.path + ": " + error.what());
      res.headers.erase("Location");
      send_error(res, 500, "internal error");
    }
    return;
  }
  // GETs only read, so they run beside each other on snapshots; the rest
  // run one at a time, each as a single transaction.
  const bool reads_only = route.method == "GET";
  std::optional<sessions::Authenticated> signed_in;
  std::optional<RevisionedRead> revisioned;
  bool answered_from_revision = false;
  const Response before = res;
  try {
    auto work = [&](Repository& repo) {
      // A store may run a write again from the start when it collided with
      // another writer: each run begins with the reply as it was.
      res = before;
      Call call{request, match.params, repo, config_, std::nullopt};
      if (route.access == Access::SignedIn) {
        auto token = sessions::bearer_token(request.get_header_value("Authorization"));
        if (token) signed_in = sessions::authenticate(repo, *token);
        if (!signed_in) throw unauthorized();
        call.user = signed_in->user;
        call.user->is_platform_admin = config_.is_admin(call.user->email);
        if (!reads_only && signed_in->refresh_due) sessions::refresh(repo, signed_in->token_hash);
      }
      if (route.list_source != ListSource::none) {
        revisioned = revisioned_read(route, call);
        answered_from_revision = answer_from_revision(request, *revisioned, reply_cache_, res);
        if (answered_from_revision) return;
      }
      route.handler(call, res);
    };
    const auto start = std::chrono::steady_clock::now();
    if (reads_only) {
      store_.read(work);
    } else {
      store_.transaction(work);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    metrics_.add_database_time(took.count());
  } catch (const ApiError& error) {
    refuse(res, error);
  } catch (const DomainError& error) {
    refuse(res, ApiError(error));
  } catch (const std::exception& error) {
    log_error(request.method + ' ' + request.path + ": " + error.what());
    send_error(res, 500, "internal error");
  }
  if (revisioned && res.status < 400) {
    metrics_.count_list_read(!answered_from_revision ? "built"
                             : res.status == 304     ? "not_modified"
                                                     : "kept");
  }
  if (reads_only && !answered_from_revision) {
    try {
      if (revisioned) {
        prepare_revisioned_read(request, *revisioned, reply_cache_, res);
      } else {
        prepare_json_read(request, res);
      }
    } catch (const std::exception& error) {
      // Compression failed: the reply goes out as it is, without a tag.
      log_error(std::string("preparing a reply: ") + error.what());
      res.headers.erase("ETag");
      res.headers.erase("Content-Encoding");
    }
  }
  if (reads_only && signed_in && signed_in->refresh_due) {
    try {
      store_.transaction([&](Repository& repo) { sessions::refresh(repo, signed_in->token_hash); });
    } catch (const std::exception& error) {
      // The reply stands; the session is simply refreshed on a later request.
      log_error(std::string("refreshing a session: ") + error.what());
    }
  }
}

}  // namespace tallyhold
