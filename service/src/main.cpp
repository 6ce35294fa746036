#include <malloc.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/config.hpp"
#include "app/open_files.hpp"
#include "app/shutdown.hpp"
#include "asset_table/asset_table.h"
#include "auth/tokens.hpp"
#include "http/server.hpp"
#include "seed/seed_loader.hpp"
#include "store/store.hpp"

int main(int argc, char** argv) {
  using namespace tallyhold;
  // A client that hangs up mid-reply is an error on that connection, not the process's end.
  std::signal(SIGPIPE, SIG_IGN);
  // Replies of megabytes (a clan's whole stock) are built in buffers taken
  // from the heap and used again. By default glibc maps every such buffer
  // afresh and unmaps it after: the page faults of filling new maps then cost
  // more than building the reply, and the worker threads queue on the
  // kernel's lock of the memory map instead of running side by side.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Every connection and every file being sent holds a descriptor: take all
  // the system allows (the server sizes its limits to what this leaves).
  raise_open_file_limit();
  auto environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  auto parsed = parse_arguments(std::vector<std::string>(argv + 1, argv + argc), environment);
  if (!parsed.config) {
    (parsed.exit_code == 0 ? std::cout : std::cerr) << parsed.message << '\n';
    return parsed.exit_code;
  }
  const Config& config = *parsed.config;

  std::unique_ptr<Store> store;
  try {
    if (!names_postgres(config.db)) {
      auto folder = std::filesystem::path(config.db).parent_path();
      if (!folder.empty()) std::filesystem::create_directories(folder);
    }
    store = open_store(config.db);
    ensure_seed(*store);
    // A new generation with every start: tags given out before (perhaps by a
    // database since restored from a backup) never match again.
    store->transaction([](Repository& repo) {
      repo.set_reply_generation(tokens::base64url(tokens::random_bytes(12)));
    });
  } catch (const std::exception& error) {
    std::cerr << "tallyhold-service: " << error.what() << '\n';
    return 1;
  }

  ServiceServer server(config, *store);
  server.set_embedded_interface(assets::embedded_assets());
  if (!server.valid()) {
    std::cerr << "tallyhold-service: cannot load the TLS certificate or key\n";
    return 1;
  }
  ShutdownSignals signals([&server] { server.stop(); });
  if (server.bind() < 0) {
    std::cerr << "tallyhold-service: cannot listen on " << config.listen_host << ':'
              << config.listen_port << '\n';
    return 1;
  }
  std::cout << "tallyhold-service listening on " << server.config().own_origin()
            << (config.dev_signin ? " (development sign-in on)" : "") << std::endl;
  bool served = signals.requested() || server.listen();
  std::cout << "tallyhold-service stopped" << std::endl;
  return served ? 0 : 1;
}
