#include "http/reply_cache.hpp"

namespace tallyhold {

namespace {

// Besides the bodies, a rough figure for the entry's own bookkeeping.
constexpr std::size_t kEntryOverhead = 256;

std::size_t slot(ContentCoding coding) { return static_cast<std::size_t>(coding); }

}  // namespace

std::optional<ReplyCache::Kept> ReplyCache::find(const std::string& key,
                                                 const std::string& digest) {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(key);
  if (entry == entries_.end() || entry->second.digest != digest) return std::nullopt;
  recency_.splice(recency_.begin(), recency_, entry->second.recency);
  return Kept{entry->second.content_type, entry->second.bodies};
}

void ReplyCache::keep(const std::string& key, const std::string& digest, std::string content_type,
                      std::string identity) {
  const std::size_t bytes = identity.size() + kEntryOverhead + key.size();
  if (bytes > capacity_) return;
  std::lock_guard lock(mutex_);
  if (auto old = entries_.find(key); old != entries_.end()) drop(old);
  recency_.push_front(key);
  Entry entry{digest, std::move(content_type), {}, bytes, recency_.begin()};
  entry.bodies[slot(ContentCoding::identity)] =
      std::make_shared<const std::string>(std::move(identity));
  entries_.emplace(key, std::move(entry));
  used_ += bytes;
  evict_beyond_capacity();
}

void ReplyCache::keep_coding(const std::string& key, const std::string& digest,
                             ContentCoding coding, std::string body) {
  if (coding == ContentCoding::identity) return;
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(key);
  if (entry == entries_.end() || entry->second.digest != digest) return;
  auto& kept = entry->second.bodies[slot(coding)];
  if (kept) return;
  entry->second.bytes += body.size();
  used_ += body.size();
  kept = std::make_shared<const std::string>(std::move(body));
  evict_beyond_capacity();
}

std::size_t ReplyCache::bytes_held() const {
  std::lock_guard lock(mutex_);
  return used_;
}

std::size_t ReplyCache::entries() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ReplyCache::evict_beyond_capacity() {
  while (used_ > capacity_ && !recency_.empty()) drop(entries_.find(recency_.back()));
}

void ReplyCache::drop(std::unordered_map<std::string, Entry>::iterator entry) {
  used_ -= entry->second.bytes;
  recency_.erase(entry->second.recency);
  entries_.erase(entry);
}

}  // namespace tallyhold
