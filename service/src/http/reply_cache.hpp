#pragma once
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/content_coding.hpp"

namespace tallyhold {

// The latest reply of each list read, per caller, request and coding, so that
// a read whose revision has not moved is answered without building the list
// again. An entry is found only under the digest of the revision it was
// built at, and its key names the caller, so no one is ever given a reply
// built for someone else or for an older revision. Only the coding that was
// sent is kept (browsers ask for gzip or Brotli: a tenth of the plain size).
// Thread-safe; the least recently used entries go when the bytes held would
// pass the capacity.
class ReplyCache {
 public:
  explicit ReplyCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

  struct Kept {
    std::string content_type;
    std::shared_ptr<const std::string> body;
  };
  std::optional<Kept> find(const std::string& key, ContentCoding coding, const std::string& digest);
  // Replaces whatever the key held in that coding before.
  void keep(const std::string& key, ContentCoding coding, const std::string& digest,
            std::string content_type, std::string body);

  std::size_t bytes_held() const;
  std::size_t entries() const;

 private:
  struct Entry {
    std::string digest;
    Kept kept;
    std::size_t bytes = 0;
    std::list<std::string>::iterator recency;
  };
  void drop(std::unordered_map<std::string, Entry>::iterator entry);

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> recency_;  // most recently used first
  std::size_t used_ = 0;
};

}  // namespace tallyhold
