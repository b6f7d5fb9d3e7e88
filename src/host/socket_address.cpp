// Host and port pairs of the socket members: port range, name resolution, peer address texts.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "base/integer.h"
#include "host/socket.h"

namespace tarnel {

// These functions turn a script's host and port into a socket address and a peer's address back
// into texts. checked_port narrows a script number to the 16 bits in which resolve_address takes
// its port. resolve_address throws for a family other than IPv4 or IPv6 but returns an unresolved
// name as text in failure, so a caller must look there before using the address.
uint16_t checked_port(const Value& port, std::string_view member) {
  const Integer& n = port.as_int();
  // 65535 passes and 65536 is refused, where the cast alone would make it 0. fits_int64 comes
  // first, so small() is asked only of a number that fits.
  if (!n.fits_int64() || n.small() < 0 || n.small() > 65535)
    throw HostFailure(std::string(member) + "(): port must be 0-65535");
  return static_cast<uint16_t>(n.small());
}

SocketAddress resolve_address(const HostSocket& s, const std::string& host, uint16_t port,
                              bool passive, std::string_view member) {
  if (s.family != AF_INET && s.family != AF_INET6)
    throw HostFailure(std::string(member) +
                      "(): this address family takes no host and port address");
  SocketAddress out;
  // getaddrinfo would read only up to the NUL and resolve another name.
  if (host.find('\0') != std::string::npos) {
    out.failure = gai_strerror(EAI_NONAME);
    return out;
  }
  if (host.empty() && passive) {
    // The wildcard address of the family: all zeros.
    out.addr.ss_family = sa_family_t(s.family);
    out.len = s.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  } else {
    addrinfo hints{};
    hints.ai_family = s.family;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
      // EAI_SYSTEM means the reason is in errno; the other codes have their own texts.
      out.failure = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
      return out;
    }
    // Only the first address found is used, and it is copied before freeaddrinfo releases the
    // list.
    std::memcpy(&out.addr, found->ai_addr, found->ai_addrlen);
    out.len = found->ai_addrlen;
    freeaddrinfo(found);
  }
  // Each family keeps the port in its own struct, in network byte order: 8080 is stored as the
  // bytes 31 and 144.
  if (out.addr.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in&>(out.addr).sin_port = htons(port);
  else
    reinterpret_cast<sockaddr_in6&>(out.addr).sin6_port = htons(port);
  return out;
}

std::vector<std::string> address_parts(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return {text, std::to_string(ntohs(a.sin_port))};
  }
  if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    return {text, std::to_string(ntohs(a.sin6_port)), std::to_string(ntohl(a.sin6_flowinfo)),
            std::to_string(a.sin6_scope_id)};
  }
  return {};
}

}  // namespace tarnel
