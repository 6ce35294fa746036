#pragma once
#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace tallyhold {

// Who a connection counts against for the per-client share: its address,
// an IPv6 address by its /64 (what one host is usually given), an IPv4
// address mapped into IPv6 as the IPv4 address.
std::string client_key(const boost::asio::ip::address& address);

// The descriptors clients may hold, and how many of them one client may hold
// as connections. Every connection holds one; a file being sent holds one
// more. Plain counting: the caller does any locking.
class ClientSlots {
 public:
  ClientSlots(std::size_t total, std::size_t per_client) : total_(total), per_client_(per_client) {}

  // False when every slot is taken or the client holds its share.
  bool take_connection(const std::string& client);
  void give_back_connection(const std::string& client);
  // False when every slot is taken.
  bool take_file();
  void give_back_file();

  std::size_t held() const { return held_; }
  std::size_t held_by(const std::string& client) const;

 private:
  std::size_t total_;
  std::size_t per_client_;
  std::size_t held_ = 0;
  std::unordered_map<std::string, std::size_t> connections_by_client_;
};

// The slots for clients under an open-file limit: the configured number, but
// never more than the limit leaves once the service's own descriptors (the
// store, the event loop, outgoing requests) are set aside.
std::size_t client_slot_total(std::size_t configured, std::size_t open_file_limit,
                              std::size_t reserved);

}  // namespace tallyhold
