/*
 * Keeps finished reply bodies in memory within a byte limit. A hash map finds an entry and a list
 * orders the keys by last use; each entry holds its place in that list, so both must change
 * together under the mutex.
 */
#include "http/reply_cache.hpp"

namespace tallyhold {

namespace {

// Besides the body, a rough figure for the entry's own bookkeeping.
constexpr std::size_t kEntryOverhead = 256;

std::string entry_key(const std::string& key, ContentCoding coding) {
  return key + '\n' + std::string(coding_name(coding));
}

}  // namespace

std::optional<ReplyCache::Kept> ReplyCache::find(const std::string& key, ContentCoding coding,
                                                 const std::string& digest) {
  const std::string full_key = entry_key(key, coding);
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(full_key);
  // A digest that differs is a miss; the old entry stays until it is replaced or evicted.
  if (entry == entries_.end() || entry->second.digest != digest) return std::nullopt;
  // splice moves the node without invalidating the iterator stored in the entry.
  recency_.splice(recency_.begin(), recency_, entry->second.recency);
  return entry->second.kept;
}

void ReplyCache::keep(const std::string& key, ContentCoding coding, const std::string& digest,
                      std::string content_type, std::string body) {
  std::string full_key = entry_key(key, coding);
  const std::size_t bytes = body.size() + full_key.size() + kEntryOverhead;
  // An entry larger than the whole capacity would push out everything, itself included.
  if (bytes > capacity_) return;
  auto kept = Kept{std::move(content_type), std::make_shared<const std::string>(std::move(body))};
  std::lock_guard lock(mutex_);
  if (auto old = entries_.find(full_key); old != entries_.end()) drop(old);
  recency_.push_front(full_key);
  entries_.emplace(std::move(full_key), Entry{digest, std::move(kept), bytes, recency_.begin()});
  // With capacity 1000, 900 used and 300 added, entries go from the back until at most 1000
  // remain.
  used_ += bytes;
  while (used_ > capacity_) drop(entries_.find(recency_.back()));
}

std::size_t ReplyCache::bytes_held() const {
  std::lock_guard lock(mutex_);
  return used_;
}

std::size_t ReplyCache::entries() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// The caller must hold mutex_. The list node goes first because its iterator lives in the map
// entry.
void ReplyCache::drop(std::unordered_map<std::string, Entry>::iterator entry) {
  used_ -= entry->second.bytes;
  recency_.erase(entry->second.recency);
  entries_.erase(entry);
}

}  // namespace tallyhold
