#pragma once
// A listening socket on 127.0.0.1 at a port the system picks, for the small
// services some Wine tests answer with themselves (a stalled or paced PDF)
// where the shared stand-in cannot be steered.
#include <winsock2.h>

namespace orvana::wintest {

// Sets `port` to the port it listens on.
inline SOCKET ListenOnLoopback(int backlog, int& port) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, backlog);
  int len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return listener;
}

}  // namespace orvana::wintest
