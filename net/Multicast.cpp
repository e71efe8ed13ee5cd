// The multicast transport over Windows Sockets 1.1: start, send, receive, stop.
#include "net/Multicast.h"

#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <vector>

namespace Multicast {

std::uint16_t GroupPort = 15382;
std::string GroupAddress = "224.0.2.1";
std::int32_t MulticastTTL = 3;
std::string LocalAddress = "169.254.146.31";
win::HWND NotifyWindow = nullptr;

win::SOCKET RecvSocket = win::INVALID_SOCKET;
win::SOCKET SendSocket = win::INVALID_SOCKET;
win::sockaddr_in GroupSockAddr{};

namespace {

win::WSADATA StartupRecord;

// A start not yet ended by a stop: its WSAStartup is still to be balanced.
bool Running = false;
// Counts the starts, so that a start that waited on a message box while a newer start ran
// knows it has been replaced.
unsigned StartNumber = 0;
// Every socket opened since the last stop, so that one stop closes them all even when a start
// made during an open box left more than one pair.
std::vector<win::SOCKET> Opened;

win::SOCKET OpenSocket() {
    win::SOCKET S = win::socket(win::AF_INET, win::SOCK_DGRAM, 0);
    if (S != win::INVALID_SOCKET)
        Opened.push_back(S);
    return S;
}

win::sockaddr_in Address(const std::string& Text, std::uint16_t Port) {
    win::sockaddr_in A{};
    A.sin_family = win::AF_INET;
    A.sin_port = win::htons(Port);
    A.sin_addr.s_addr = win::inet_addr(Text.c_str());
    return A;
}

int Bind(win::SOCKET S, const win::sockaddr_in& A) {
    return win::bind(S, reinterpret_cast<const win::sockaddr*>(&A), sizeof A);
}

template <typename T> int SetOption(win::SOCKET S, int Option, const T& Value) {
    return win::setsockopt(S, win::IPPROTO_IP, Option, reinterpret_cast<const char*>(&Value),
                           sizeof Value);
}

// A socket result as the signed number that the failure test and its message use.
std::int32_t AsResult(win::SOCKET S) {
    return static_cast<std::int32_t>(S);
}

// The receive part. False when a newer start replaced this one while a box was open.
bool StartReceiving(unsigned Number) {
    RecvSocket = OpenSocket();
    if (SocketFailed(AsResult(RecvSocket)))
        return Number == StartNumber;
    if (SocketFailed(Bind(RecvSocket, Address(LocalAddress, GroupPort))))
        return Number == StartNumber;
    win::ip_mreq Membership{};
    Membership.imr_multiaddr.s_addr = win::inet_addr(GroupAddress.c_str());
    Membership.imr_interface.s_addr = win::inet_addr(LocalAddress.c_str());
    SetOption(RecvSocket, win::IP_ADD_MEMBERSHIP, Membership);
    win::WSAAsyncSelect(RecvSocket, NotifyWindow, WM_SOCKETREAD, win::FD_READ);
    return true;
}

void StartSending() {
    SendSocket = OpenSocket();
    if (SocketFailed(AsResult(SendSocket)))
        return;
    const win::sockaddr_in Local = Address(LocalAddress, 0);
    GroupSockAddr = Address(GroupAddress, GroupPort);
    if (SocketFailed(Bind(SendSocket, Local)))
        return;
    win::in_addr Interface{win::inet_addr(LocalAddress.c_str())};
    SetOption(SendSocket, win::IP_MULTICAST_IF, Interface);
    const std::int32_t TTL = MulticastTTL;
    SetOption(SendSocket, win::IP_MULTICAST_TTL, TTL);
}

} // namespace

void InitNetwork() {
    // A start during a call ends that call first, so that one pair is open at a time and the
    // new texts take effect.
    if (Running)
        StopMulticast();
    ++StartNumber;
    RecvSocket = win::INVALID_SOCKET;
    win::WSAStartup(0x0202, &StartupRecord);
    Running = true;
}

void StartMulticast() {
    if (RecvSocket != win::INVALID_SOCKET)
        return;
    if (StartReceiving(StartNumber))
        StartSending();
}

std::int32_t SendData(const void* Data, std::int32_t Size) {
    return win::sendto(SendSocket, static_cast<const char*>(Data), Size, 0,
                       reinterpret_cast<const win::sockaddr*>(&GroupSockAddr),
                       sizeof GroupSockAddr);
}

std::int32_t ReceiveData(char* Buffer, std::int32_t Length, win::sockaddr_in* From) {
    if (From == nullptr)
        return win::recv(RecvSocket, Buffer, Length, 0);
    int FromLength = sizeof *From;
    return win::recvfrom(RecvSocket, Buffer, Length, 0, reinterpret_cast<win::sockaddr*>(From),
                         &FromLength);
}

void StopMulticast() {
    win::closesocket(RecvSocket);
    win::closesocket(SendSocket);
    for (win::SOCKET S : Opened)
        if (S != RecvSocket && S != SendSocket)
            win::closesocket(S);
    Opened.clear();
    win::WSACleanup();
    Running = false;
}

bool SocketFailed(std::int32_t Result) {
    if (Result != -1)
        return false;
    if (win::WSAGetLastError() == win::WSAEWOULDBLOCK)
        return false;
    const std::string Text = "Server error: " + std::to_string(Result);
    win::MessageBoxA(nullptr, Text.c_str(), nullptr, win::MB_SETFOREGROUND);
    return true;
}

} // namespace Multicast
