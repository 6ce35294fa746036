#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "update/https_get.h"

namespace tallyhold::update {

// Counts a response body against the most it may be: `limit`, and the
// length the server announced. Each step throws UpdateError, naming `what`,
// as soon as either is passed, so the transfer stops there.
class BodyLimit {
 public:
  BodyLimit(std::uint64_t limit, std::string what) : limit_(limit), what_(std::move(what)) {}

  // An announced length over the limit.
  void start(const ResponseHead& head);
  // A chunk that takes the body past the limit or the announced length.
  void count(std::size_t chunk_length);
  // A body that ended short of the announced length.
  void finish() const;

 private:
  std::uint64_t limit_;
  std::string what_;
  std::optional<std::uint64_t> announced_;
  std::uint64_t received_ = 0;
};

// "512 MiB", "64 KiB" or "1000 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace tallyhold::update
