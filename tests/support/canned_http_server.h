#pragma once
// A bare HTTP server on a loopback port that answers each connection with
// the next of the given byte strings, exactly as written, and then closes
// it: for answers no well-behaved server library will send (a body shorter
// than its announced length, a chunked body cut off, an HTTP/1.0 body that
// ends with the connection). Built for POSIX and for Windows.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvana::test {

class CannedHttpServer {
 public:
  // After the last answer, the last one is given again.
  explicit CannedHttpServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 8);
#ifdef _WIN32
    int len = sizeof a;
#else
    socklen_t len = sizeof a;
#endif
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~CannedHttpServer() {
    stopping_ = true;
#ifdef _WIN32
    closesocket(listener_);
#else
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
#endif
    thread_.join();
#ifdef _WIN32
    WSACleanup();
#endif
  }
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Connections() {
    std::lock_guard<std::mutex> guard(lock_);
    return served_;
  }

 private:
#ifdef _WIN32
  using Socket = SOCKET;
  static void Close(Socket s) { closesocket(s); }
#else
  using Socket = int;
  static void Close(Socket s) { close(s); }
#endif

  void Serve() {
    for (;;) {
      const Socket s = accept(listener_, nullptr, nullptr);
#ifdef _WIN32
      const bool accepted = s != INVALID_SOCKET;
#else
      const bool accepted = s >= 0;
#endif
      if (!accepted) return;
      if (stopping_) {
        Close(s);
        return;
      }
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = static_cast<int>(recv(s, buf, sizeof buf, 0));
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> guard(lock_);
        answer = answers_.empty() ? std::string() : answers_[std::min<std::size_t>(served_, answers_.size() - 1)];
        ++served_;
      }
      for (std::size_t sent = 0; sent < answer.size();) {
        const int n = static_cast<int>(send(s, answer.data() + sent, static_cast<int>(answer.size() - sent), 0));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
#ifdef _WIN32
      shutdown(s, SD_SEND);
#else
      shutdown(s, SHUT_WR);
#endif
      // Lets the client read to the end before the socket goes.
      while (recv(s, buf, sizeof buf, 0) > 0) {
      }
      Close(s);
    }
  }

  std::vector<std::string> answers_;
  Socket listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  int served_ = 0;
  std::thread thread_;
};

}  // namespace orvana::test
