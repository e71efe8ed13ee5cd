// The BSD socket headers, with the names that the Windows declarations reuse taken under names of
// their own.
//
// <netinet/in.h> defines AF_INET, IP_ADD_MEMBERSHIP, INADDR_ANY, htons... as macros, which would
// rewrite the same names in platform/sockets/winsock.h (and Linux numbers its IP options
// differently). Include this before platform/sockets/winsock.h and use posix:: for the Linux
// values.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace posix {

constexpr int AfInet = AF_INET;
constexpr int SockDgram = SOCK_DGRAM;
constexpr int IpProtoIp = IPPROTO_IP;
constexpr int IpProtoUdp = IPPROTO_UDP;
constexpr int IpMulticastIf = IP_MULTICAST_IF;
constexpr int IpMulticastTtl = IP_MULTICAST_TTL;
constexpr int IpMulticastLoop = IP_MULTICAST_LOOP;
constexpr int IpAddMembership = IP_ADD_MEMBERSHIP;
constexpr int IpDropMembership = IP_DROP_MEMBERSHIP;
constexpr int IpMulticastAll = IP_MULTICAST_ALL;
constexpr in_addr_t InAddrAny = INADDR_ANY;

inline std::uint16_t Htons(std::uint16_t V) {
    return htons(V);
}
inline std::uint16_t Ntohs(std::uint16_t V) {
    return ntohs(V);
}
inline std::uint32_t Ntohl(std::uint32_t V) {
    return ntohl(V);
}

} // namespace posix

#undef AF_INET
#undef SOCK_DGRAM
#undef IPPROTO_IP
#undef IP_MULTICAST_IF
#undef IP_MULTICAST_TTL
#undef IP_MULTICAST_LOOP
#undef IP_ADD_MEMBERSHIP
#undef IP_DROP_MEMBERSHIP
#undef INADDR_ANY
#undef INADDR_NONE
#undef htons
#undef ntohs
