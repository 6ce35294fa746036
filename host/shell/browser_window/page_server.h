#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "net/socket.h"
#include "shell/browser_window/page_gate.h"
#include "shell/shell.h"

// The loopback HTTP server of the browser backend: the asset table, the page
// script, and each page's bridge WebSocket; only requests page_gate admits.
namespace tallyhold::shell::browser_window {

// One page's bridge socket. Sending is safe from any thread; after the
// socket closed it does nothing.
class BridgeConnection {
 public:
  BridgeConnection(net::NativeSocket socket, std::string label)
      : socket_(socket), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  bool send_text(std::string_view text);
  bool send_frame(std::string_view frame);
  // Sends a close frame and ends the connection.
  void close();
  // The server's thread is done with the socket; called before it closes.
  void detach();
  // Whether the socket is still open (the page has not gone).
  bool is_open();

 private:
  std::mutex mutex_;
  net::NativeSocket socket_;
  bool open_ = true;
  std::string label_;
};

struct ServerHooks {
  std::function<SchemeResponse(std::string_view path)> serve;
  std::string page_script;
  // Each runs on a connection's thread.
  std::function<void(std::shared_ptr<BridgeConnection>)> on_open;
  std::function<void(std::shared_ptr<BridgeConnection>, std::string text)> on_text;
  std::function<void(std::shared_ptr<BridgeConnection>)> on_close;
};

class PageServer {
 public:
  // Serves on the listening socket from a thread of its own.
  PageServer(net::Listening listening, ServerHooks hooks);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The window's launch secret; its cookie secret is made when the launch
  // address is first asked for. `page_script`, when given, is the script the
  // window's pages load first instead of the hooks' one.
  void set_secret(const std::string& label, const std::string& launch_secret,
                  std::string page_script = {});
  void drop_secret(const std::string& label);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void accept_loop();
  void serve_connection(net::Socket socket, std::uint64_t id);
  void run_bridge(net::Socket& socket, std::string label, std::string pending);
  std::vector<WindowSecret> secrets() const;
  std::string page_script_of(const std::string& label) const;
  // Swaps the window's launch secret for a new cookie secret, once: empty
  // when the secret is not (or no longer) the window's.
  std::string take_launch(const std::string& label, std::string_view launch_secret);
  void reap_workers(bool all);

  net::Socket listener_;
  std::uint16_t port_;
  ServerHooks hooks_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;  // secrets, live sockets, workers
  std::map<std::string, WindowSecret> secrets_;
  std::map<std::string, std::string> page_scripts_;
  std::map<std::uint64_t, net::NativeSocket> live_;
  std::list<Worker> workers_;
  std::uint64_t next_id_ = 0;
  std::thread acceptor_;
};

}  // namespace tallyhold::shell::browser_window
