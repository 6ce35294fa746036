/*
 * Counts connections and open files against one shared total, and connections also per client key,
 * so each successful take needs one give-back of the same kind.
 */
#include "http/client_slots.hpp"

#include <algorithm>

namespace tallyhold {

std::string client_key(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_string();
  auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  }
  auto bytes = v6.to_bytes();
  // Clears the lower 8 of 16 bytes, so addresses that differ only there share one key.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

bool ClientSlots::take_connection(const std::string& client) {
  // Tested before the lookup below, which inserts a zero entry for a new client.
  if (held_ >= total_) return false;
  auto& mine = connections_by_client_[client];
  if (mine >= per_client_) return false;
  ++mine;
  ++held_;
  return true;
}

void ClientSlots::give_back_connection(const std::string& client) {
  auto found = connections_by_client_.find(client);
  if (found == connections_by_client_.end()) return;
  // Dropping the entry at zero keeps departed clients from piling up in the map.
  if (--found->second == 0) connections_by_client_.erase(found);
  --held_;
}

bool ClientSlots::take_file() {
  if (held_ >= total_) return false;
  ++held_;
  return true;
}

void ClientSlots::give_back_file() {
  if (held_ > 0) --held_;
}

std::size_t ClientSlots::held_by(const std::string& client) const {
  auto found = connections_by_client_.find(client);
  return found == connections_by_client_.end() ? 0 : found->second;
}

std::size_t client_slot_total(std::size_t configured, std::size_t open_file_limit,
                              std::size_t reserved) {
  // Comparing first keeps the unsigned subtraction from wrapping: limit 100, reserved 40 leaves
  // 60, while limit 30 leaves 0, which becomes 1 below.
  std::size_t room = open_file_limit > reserved ? open_file_limit - reserved : 0;
  return std::max<std::size_t>(1, std::min(configured, room));
}

}  // namespace tallyhold
