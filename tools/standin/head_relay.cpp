/*
 * Relays TCP bytes between loopback clients and a loopback target, reporting each request head on
 * the way. Start opens the listener and an accept thread. Each accepted client gets a pump thread
 * that connects to the target and copies bytes both ways, passing the client's bytes through
 * HeadScanner first. Under mu_, open_ holds every live socket so Stop can shut them down, and
 * pumps_ holds the pump threads, which are reaped at each accept.
 */
#include "head_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvana::standin {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE. Partial sends continue
// from where they stopped, and EINTR retries.
bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Splits the client's byte stream into request heads; GET requests carry no
// body, but a Content-Length is skipped all the same.
class HeadScanner {
 public:
  template <class F>
  void Feed(const char* p, size_t n, F&& onHead) {
    buf_.append(p, n);
    // Take "GET /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /b...": the first head is emitted,
    // "abc" is dropped, and scanning resumes at "GET /b". skip_ carries a body's remaining bytes
    // across Feed calls.
    for (;;) {
      if (skip_ > 0) {
        size_t k = std::min(skip_, buf_.size());
        buf_.erase(0, k);
        skip_ -= k;
        if (skip_ > 0) return;
      }
      size_t end = buf_.find("\r\n\r\n");
      if (end == std::string::npos) return;
      std::string head = buf_.substr(0, end);
      buf_.erase(0, end + 4);
      skip_ = ContentLength(head);
      onHead(head);
    }
  }

 private:
  static size_t ContentLength(const std::string& head) {
    std::string lower;
    for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The header is matched only after a CRLF, never on the request line. The 17 skips
    // "\r\ncontent-length:", strtoul skips the spaces that follow, and a missing header gives 0.
    size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
  }
  std::string buf_;
  size_t skip_ = 0;
};

}  // namespace

bool HeadRelay::Start(int port, int target, HeadSeen onHead, std::string& error) {
  target_ = target;
  stopping_ = false;
  onHead_ = std::move(onHead);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = Loopback(port);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    error = std::string("cannot listen on port ") + std::to_string(port) + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  // With port 0 the kernel picked the port, so it is read back here for Port().
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// Setting stopping_ and joining the acceptor first means no pump can be added later. The shutdowns
// wake pumps blocked in poll. The pumps are joined outside the lock because each finishing pump
// calls Track, which takes mu_.
void HeadRelay::Stop() {
  if (listenFd_ < 0) return;
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listenFd_);
  listenFd_ = -1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  std::list<Running> pumps;
  {
    std::lock_guard<std::mutex> lock(mu_);
    pumps.swap(pumps_);
  }
  for (auto& p : pumps) p.thread.join();
}

void HeadRelay::ReapLocked() {
  for (auto it = pumps_.begin(); it != pumps_.end();) {
    if (*it->done) {
      it->thread.join();
      it = pumps_.erase(it);
    } else {
      ++it;
    }
  }
}

void HeadRelay::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms timeout bounds how long the loop takes to notice stopping_.
    if (::poll(&p, 1, 50) <= 0) continue;
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    int connection = ++connections_;
    std::lock_guard<std::mutex> lock(mu_);
    ReapLocked();
    // The client is tracked before its pump starts, so Stop can shut it down even before the pump
    // reaches its loop.
    open_.insert(client);
    // The flag is shared by the thread and its list entry, so ReapLocked joins only threads that
    // have finished and never blocks.
    auto done = std::make_shared<std::atomic<bool>>(false);
    pumps_.push_back({std::thread([this, client, connection, done] {
                        Pump(client, connection);
                        *done = true;
                      }),
                      done});
  }
}

int HeadRelay::ConnectTarget() const {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(target_);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

void HeadRelay::Track(int fd, bool add) {
  std::lock_guard<std::mutex> lock(mu_);
  if (add) open_.insert(fd);
  else open_.erase(fd);
}

void HeadRelay::Pump(int client, int connection) {
  // If the target cannot be reached, the loop is skipped and the client is closed at once.
  int server = ConnectTarget();
  if (server >= 0) Track(server, true);
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  HeadScanner scanner;
  char buf[65536];
  while (server >= 0 && !stopping_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    int r = ::poll(p, 2, 100);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (p[0].revents) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      // The heads are reported before the bytes are forwarded, so the callback sees each head
      // before the target does.
      if (onHead_) scanner.Feed(buf, static_cast<size_t>(n), [&](const std::string& head) { onHead_(connection, head); });
      if (!SendAll(server, buf, static_cast<size_t>(n))) break;
    }
    if (p[1].revents) {
      ssize_t n = ::recv(server, buf, sizeof buf, 0);
      if (n <= 0) break;
      if (!SendAll(client, buf, static_cast<size_t>(n))) break;
    }
  }
  // Each socket leaves open_ before it is closed, so Stop never shuts down a descriptor number
  // that has already been reused.
  if (server >= 0) {
    Track(server, false);
    ::close(server);
  }
  Track(client, false);
  ::close(client);
}

}  // namespace orvana::standin
