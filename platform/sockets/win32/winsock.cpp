// Windows Sockets 1.1 are wsock32's own: its option numbers are the layer's, and the layer's
// address records have the system's layout. Only the handle and WSADATA are mapped, and a bind
// to an address that no interface has is refused here where the system would take it.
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

#include <iphlpapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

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

// Whether one of the machine's interfaces has the address (network order); nullopt where the
// system gives no list.
std::optional<bool> InterfaceHas(u_long Address) {
    ULONG Size = 0;
    if (::GetIpAddrTable(nullptr, &Size, FALSE) != ERROR_INSUFFICIENT_BUFFER || Size == 0)
        return std::nullopt;
    std::vector<unsigned char> Buffer(Size);
    auto* Table = reinterpret_cast<MIB_IPADDRTABLE*>(Buffer.data());
    if (::GetIpAddrTable(Table, &Size, FALSE) != NO_ERROR)
        return std::nullopt;
    for (DWORD I = 0; I < Table->dwNumEntries; ++I)
        if (Table->table[I].dwAddr == Address)
            return true;
    return false;
}

// Windows binds a datagram socket only to an address of its own (any of 127/8 included) or to
// INADDR_ANY. Wine 8.0 binds any other address as INADDR_ANY on every interface, and a station
// started with another host's address would hear the group and send nothing, without a word.
bool BindsElsewhere(::SOCKET s, const sockaddr* name, int namelen) {
    if (name == nullptr || namelen < static_cast<int>(sizeof(::sockaddr_in)))
        return false;
    ::sockaddr_in A;
    std::memcpy(&A, name, sizeof A);
    if (A.sin_family != AF_INET)
        return false;
    const u_long Host = ::ntohl(A.sin_addr.s_addr);
    if (Host == INADDR_ANY || (Host >> 24) == 127)
        return false;
    // A handle that is no socket gets the system's own answer.
    int Type = 0;
    int Length = sizeof Type;
    if (::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&Type), &Length) != 0)
        return false;
    return InterfaceHas(A.sin_addr.s_addr) == false;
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
    if (BindsElsewhere(Sys(s), name, namelen)) {
        ::WSASetLastError(WSAEADDRNOTAVAIL);
        return SOCKET_ERROR;
    }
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
