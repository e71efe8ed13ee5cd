// Windows Sockets 1.1 are wsock32's own: its option numbers are the layer's, and the layer's
// address records have the system's layout. Only the handle and WSADATA are mapped.
#include "platform/sockets/winsock.h"

// Before the system's headers, whose macros of the same names would stand in for these.
namespace {
constexpr int LayerMulticastTtl = win::IP_MULTICAST_TTL;
constexpr int LayerAddMembership = win::IP_ADD_MEMBERSHIP;
constexpr long LayerFdRead = win::FD_READ;
constexpr int LayerWouldBlock = win::WSAEWOULDBLOCK;
constexpr win::SOCKET LayerInvalidSocket = win::INVALID_SOCKET;
} // namespace

#include <winsock.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {
// Outside namespace win, where SOCKET would name the layer's 32-bit type.
constexpr ::SOCKET SysInvalidSocket = INVALID_SOCKET;
} // namespace

namespace win {
namespace {

// The wsock32 numbers, not those of ws2_32's ws2ipdef.h.
static_assert(LayerMulticastTtl == IP_MULTICAST_TTL && LayerAddMembership == IP_ADD_MEMBERSHIP);
static_assert(LayerFdRead == FD_READ && LayerWouldBlock == WSAEWOULDBLOCK);
static_assert(sizeof(win::sockaddr_in) == sizeof(::sockaddr_in));
static_assert(offsetof(win::sockaddr_in, sin_addr) == offsetof(::sockaddr_in, sin_addr));
static_assert(sizeof(win::sockaddr) == sizeof(::sockaddr));
static_assert(sizeof(win::ip_mreq) == sizeof(::ip_mreq));

// A socket handle is a kernel handle, whose value fits in 32 bits on 64-bit Windows too;
// INVALID_SOCKET maps onto the layer's.
::SOCKET Sys(SOCKET s) {
    return s == LayerInvalidSocket ? SysInvalidSocket
                                   : static_cast<::SOCKET>(static_cast<std::uint32_t>(s));
}

SOCKET Layer(::SOCKET s) {
    return s == SysInvalidSocket ? LayerInvalidSocket : static_cast<SOCKET>(s);
}

const ::sockaddr* Sys(const sockaddr* a) {
    return reinterpret_cast<const ::sockaddr*>(a);
}

} // namespace

int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData) {
    ::WSADATA Data{};
    const int Result = ::WSAStartup(wVersionRequested, &Data);
    if (lpWSAData != nullptr) {
        // Its fields lie in another order on 64-bit Windows.
        *lpWSAData = {};
        lpWSAData->wVersion = Data.wVersion;
        lpWSAData->wHighVersion = Data.wHighVersion;
        std::memcpy(lpWSAData->szDescription, Data.szDescription,
                    std::min(sizeof(lpWSAData->szDescription), sizeof(Data.szDescription)));
        std::memcpy(lpWSAData->szSystemStatus, Data.szSystemStatus,
                    std::min(sizeof(lpWSAData->szSystemStatus), sizeof(Data.szSystemStatus)));
        lpWSAData->iMaxSockets = Data.iMaxSockets;
        lpWSAData->iMaxUdpDg = Data.iMaxUdpDg;
        lpWSAData->lpVendorInfo = Data.lpVendorInfo;
    }
    return Result;
}

int WSACleanup() {
    return ::WSACleanup();
}

int WSAGetLastError() {
    return ::WSAGetLastError();
}

int WSAAsyncSelect(SOCKET s, HWND hWnd, UINT wMsg, long lEvent) {
    return ::WSAAsyncSelect(Sys(s), reinterpret_cast<::HWND>(hWnd), wMsg, lEvent);
}

SOCKET socket(int af, int type, int protocol) {
    return Layer(::socket(af, type, protocol));
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    return ::bind(Sys(s), Sys(name), namelen);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    return ::setsockopt(Sys(s), level, optname, optval, optlen);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    return ::sendto(Sys(s), buf, len, flags, Sys(to), tolen);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    return ::recv(Sys(s), buf, len, flags);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    return ::recvfrom(Sys(s), buf, len, flags, reinterpret_cast<::sockaddr*>(from), fromlen);
}

int closesocket(SOCKET s) {
    return ::closesocket(Sys(s));
}

u_short htons(u_short hostshort) {
    return ::htons(hostshort);
}

u_short ntohs(u_short netshort) {
    return ::ntohs(netshort);
}

u_long inet_addr(const char* cp) {
    return ::inet_addr(cp);
}

} // namespace win
