#pragma once
// A byte relay in front of the plain-HTTP server that sees every request head
// exactly as the client sent it (the server's own parser sorts the headers).
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace orvana::standin {

class HeadRelay {
 public:
  // connection counts from 1; head is the request line and header lines.
  using HeadSeen = std::function<void(int connection, const std::string& head)>;

  HeadRelay() = default;
  ~HeadRelay() { Stop(); }
  HeadRelay(const HeadRelay&) = delete;
  HeadRelay& operator=(const HeadRelay&) = delete;

  // Listens on 127.0.0.1:port (0: ephemeral), forwards to 127.0.0.1:target.
  bool Start(int port, int target, HeadSeen onHead, std::string& error);
  void Stop();
  int Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  void AcceptLoop();
  void Pump(int client, int connection);
  int ConnectTarget() const;
  void Track(int fd, bool add);

  int listenFd_ = -1;
  int port_ = 0;
  int target_ = 0;
  HeadSeen onHead_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mu_;
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joins the pumps whose connection has ended; the caller holds mu_.
  void ReapLocked();
  std::list<Running> pumps_;
  std::set<int> open_;
};

}  // namespace orvana::standin
