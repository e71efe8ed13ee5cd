// The multicast transport: two UDP sockets, the group joined on the local interface, one datagram
// per block.
#pragma once

#include "platform/messages/messages.h"
#include "platform/sockets/winsock.h"

#include <cstdint>
#include <string>

namespace Multicast {

constexpr win::UINT WM_SOCKETREAD = win::WM_USER + 11; // 1035

extern std::uint16_t GroupPort;   // 15382
extern std::string GroupAddress;  // the channel, dotted IPv4
extern std::int32_t MulticastTTL; // 3
extern std::string LocalAddress;  // the local interface, dotted IPv4
extern win::HWND NotifyWindow;    // the window that gets WM_SOCKETREAD

extern win::SOCKET RecvSocket; // INVALID_SOCKET while none is open
extern win::SOCKET SendSocket;
extern win::sockaddr_in GroupSockAddr;

void InitNetwork();
void StartMulticast();
// One datagram to the group: sendto's result, which the window does not examine.
std::int32_t SendData(const void* Data, std::int32_t Size);
// One datagram into Buffer: its length, or -1. From, when given, gets the datagram's source
// address and port, which tell the senders of a call apart.
std::int32_t ReceiveData(char* Buffer, std::int32_t Length, win::sockaddr_in* From = nullptr);
void StopMulticast();
bool SocketFailed(std::int32_t Result);

} // namespace Multicast
