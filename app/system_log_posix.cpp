// syslog by hand: the datagram glibc's syslog() would send, to /dev/log, or
// to the socket ORVANA_SYSLOG_SOCKET names (a test's own listener, or a
// relay on a machine whose journal listens elsewhere). Written directly
// rather than through openlog()/syslog(), whose socket path cannot be chosen.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/system_log.h"

namespace orvana {
namespace {

constexpr int kFacilityUser = 1;
constexpr int kSeverityWarning = 4;
constexpr int kSeverityInfo = 6;

std::string SocketPath() {
  const char* chosen = std::getenv("ORVANA_SYSLOG_SOCKET");
  return chosen && *chosen ? chosen : "/dev/log";
}

// "<12>Dec 13 08:15:00 OrvanaIF[4711]: text" (RFC 3164, as glibc writes it).
std::string Datagram(SystemEvent event, const std::string& text) {
  const int priority = kFacilityUser * 8 + (IsWarning(event) ? kSeverityWarning : kSeverityInfo);
  char stamp[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::string line = "<" + std::to_string(priority) + ">" + stamp + " OrvanaIF[" + std::to_string(getpid()) + "]: ";
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

}  // namespace

void ReportSystemEvent(SystemEvent event, const std::string& text) {
  const std::string path = SocketPath();
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const std::string datagram = Datagram(event, text);
  // MSG_DONTWAIT: a stalled journal must not hold up the window.
  sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
         sizeof address);
  close(fd);
}

}  // namespace orvana
