/*
 * Checks a response body's length in three steps: start() with the head, count() with each chunk,
 * finish() at the end. The announced length that start() stores is what the other two compare the
 * running total with.
 */
#include "update/body_limit.h"

#include "update/update_error.h"

namespace tallyhold::update {

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = 1024 * kKiB;
  // Only exact multiples get a larger unit, so nothing is rounded: 1048576 gives "1 MiB", 1536
  // gives "1536 bytes".
  if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes > 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

void BodyLimit::start(const ResponseHead& head) {
  announced_ = head.content_length;
  if (announced_ && *announced_ > limit_) {
    throw UpdateError(what_ + " is " + std::to_string(*announced_) + " bytes, more than the " +
                      size_text(limit_) + " allowed");
  }
}

void BodyLimit::count(std::size_t chunk_length) {
  received_ += chunk_length;
  if (received_ > limit_) {
    throw UpdateError(what_ + " is larger than the " + size_text(limit_) + " allowed");
  }
  if (announced_ && received_ > *announced_) {
    throw UpdateError(what_ + " sent more than the " + std::to_string(*announced_) +
                      " bytes it announced");
  }
}

void BodyLimit::finish() const {
  // Without an announced length there is nothing to fall short of, so any total passes here.
  if (announced_ && received_ < *announced_) {
    throw UpdateError(what_ + " ended after " + std::to_string(received_) + " of the " +
                      std::to_string(*announced_) + " bytes it announced");
  }
}

}  // namespace tallyhold::update
