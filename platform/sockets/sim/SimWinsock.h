// Test control of the simulated sockets: arrivals, scripted failures, and what was sent.
//
// The simulated sockets behave like one host's Windows Sockets: WSAStartup is counted and socket
// calls fail with WSANOTINITIALISED outside it; handles are s1, s2, ... (never reused until
// ResetSockets); bind refuses 255.255.255.255 and multicast addresses (WSAEADDRNOTAVAIL) and an
// address and port that another open socket holds (WSAEADDRINUSE); port 0 gets 50001, 50002, ...
// The other calls refuse what the real sockets refuse, with the same errors (the contract test
// in tests/platform/sockets/contract holds both to it): socket takes UDP over IPv4 only,
// setsockopt the IPPROTO_IP options of winsock.h (a TTL of 0 to 255), sendto no flag but
// MSG_DONTROUTE and at most 65507 bytes, recv no flag but MSG_PEEK; inet_addr stops at a blank.
// A datagram sent to a group reaches every open socket of this host bound to that port and joined
// to the group (multicast loopback is on unless IP_MULTICAST_LOOP sets it off), one sent to an
// address and port reaches the socket bound there. WSAAsyncSelect with FD_READ posts its message
// once when a datagram waits and again after each recv while more wait; recv reads one datagram
// (-1 with WSAEMSGSIZE when it is longer than the buffer, -1 with WSAEWOULDBLOCK when none waits).
//
// Every call is one line of sim::Log(), with its result:
//   WSAStartup(0x0202) = 0                WSACleanup() = 0              WSAGetLastError() = 10048
//   socket(2, 2, 0) = s1                  bind(s1, 169.254.146.31:15382, 16) = 0
//   setsockopt(s1, 0, 5, 224.0.2.1/169.254.146.31, 8) = 0    (option 2: an address; 3, 4: a number;
//                                                             other values: their bytes in hex)
//   WSAAsyncSelect(s1, 1035, 1) = 0       (the window: AsyncTarget)
//   sendto(s2, 225 bytes, 0, 224.0.2.1:15382, 16) = 225
//   recv(s1, 2048, 0) = 65                recvfrom(s1, 2048, 0) = 65 from 10.0.0.2:5000
//   closesocket(s1) = 0
// An invalid handle prints as -1 when it is INVALID_SOCKET, else as its number. htons, ntohs and
// inet_addr are not recorded.
//
// Scripting: sim::Log().Script("bind", -1) makes the next bind do nothing and return -1 (any call
// above by its name; a scripted socket returns the number as its handle). A call that fails,
// scripted or not, leaves its last error: the one given by ScriptLastError for that call if any,
// else its own (for a scripted failure: WSAEADDRINUSE for bind, WSAENETDOWN otherwise). Script
// AsUsual to let a call run as it would: Script("socket", AsUsual), then Script("socket", -1)
// fails the second socket.
#pragma once

#include "platform/sockets/winsock.h"

#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr long AsUsual = LONG_MIN;

// Queues a datagram on the open socket s, as if it had come from From ("a.b.c.d:port"), and posts
// the registered message if one is due. False when s is no open socket.
bool Arrive(win::SOCKET s, std::string_view Data, std::string_view From = "192.0.2.7:40000");

// The last error that the next failing call named Call leaves (then its own again).
void ScriptLastError(const std::string& Call, int Error);

struct Datagram {
    win::SOCKET Socket;
    std::string Data;
    std::string To; // "a.b.c.d:port"
};
// Every datagram that sendto accepted since ResetSockets, in order.
const std::vector<Datagram>& Sent();

// The window that WSAAsyncSelect registered for s (null when none, or s is not open).
win::HWND AsyncTarget(win::SOCKET s);
// WSAStartup calls not yet balanced by WSACleanup.
int StartupCount();
// The open sockets, in the order of their creation.
std::vector<win::SOCKET> OpenSockets();

// Forgets every socket, the start-up count, the last error and what was sent; handles start
// again at s1. The call log is not touched (sim::Log().Clear() clears it).
void ResetSockets();

} // namespace sim
