/*
 * Runs a small HTTP server on loopback whose PDF answers a test can pace. The constructor opens
 * the listener and starts an accept thread, and each accepted connection gets its own thread. That
 * thread reads one request head and answers either with a JSON list of the recordings set through
 * SetRecordings or, under the PDF download path, with a small PDF for the base id in the path. All
 * settings, the waiting count and the thread list sit behind lock_, and changed_ wakes PDF answers
 * that wait on a hold or on the end of the service.
 */
#include "paced_service.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "loopback_listener_win.h"

namespace orvana::wintest {

namespace {

// The base id goes into a PDF comment line, so each id gets distinct bytes and a test can tell
// which file arrived.
std::string Pdf(const std::string& baseId) {
  return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n% " + baseId + "\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// send may take only part of the buffer, so it loops on the remainder; on an error or a closed
// peer it stops quietly and the client sees a short body.
void SendAll(SOCKET s, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Connection: close together with the exact Content-Length lets the client read the body to its
// end and expect no further request on the socket.
std::string Head(const char* type, std::size_t length) {
  return std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n";
}

}  // namespace

PacedService::PacedService() {
  listener_ = ListenOnLoopback(64, port_);
  acceptor_ = std::thread([this] { Accept(); });
}

// ending_ is set and broadcast first so held and stalled answers wake. Closing the listener then
// makes accept fail, which ends Accept. The acceptor is joined before served_ is swapped out, so
// no thread can be added after the swap.
PacedService::~PacedService() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  closesocket(static_cast<SOCKET>(listener_));
  acceptor_.join();
  std::vector<std::thread> served;
  {
    std::lock_guard<std::mutex> guard(lock_);
    served.swap(served_);
  }
  for (std::thread& t : served) t.join();
  WSACleanup();
}

std::string PacedService::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

// For example, torso id 7 gives "8100-7", which is also the last path segment of that recording's
// PDF.
std::string PacedService::BaseId(int torsoId) { return "8100-" + std::to_string(torsoId); }

std::string PacedService::Recording(int torsoId) {
  return R"({"recording":{"torso_id":)" + std::to_string(torsoId) +
         R"(,"program":"Vario TD","outcome":"ok","start":"2020-11-18 07:05:09","end":"2020-11-18 08:10:00",)"
         R"("duration":"01:04:51","base_id":")" +
         BaseId(torsoId) +
         R"("},"device":{"type":"Thermodesinfektor","serial":"SN-42","cycle":1234,"name":"Thermo 1"},)"
         R"("release_data":{"process":"ok","release":"yes","user":"Anna","timestamp":"2020-11-18 08:15:00",)"
         R"("notes":"n"}})";
}

void PacedService::SetRecordings(std::vector<int> torsoIds) {
  std::lock_guard<std::mutex> guard(lock_);
  recordings_ = std::move(torsoIds);
}

void PacedService::SetPdfDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> guard(lock_);
  delay_ = delay;
}

void PacedService::Hold(std::set<std::string> baseIds, bool holdAll) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = std::move(baseIds);
    holdAll_ = holdAll;
  }
  changed_.notify_all();
}

void PacedService::ReleaseAll() { Hold({}, false); }

void PacedService::Stall(std::set<std::string> baseIds) {
  std::lock_guard<std::mutex> guard(lock_);
  stalled_ = std::move(baseIds);
}

int PacedService::PdfsWaiting() const {
  std::lock_guard<std::mutex> guard(lock_);
  return waiting_;
}

// Each connection's thread is stored under lock_ because the destructor takes the list under the
// same lock.
void PacedService::Accept() {
  for (;;) {
    const SOCKET s = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    std::lock_guard<std::mutex> guard(lock_);
    served_.emplace_back([this, s] { Serve(s); });
  }
}

void PacedService::Serve(std::uintptr_t socket) {
  const SOCKET s = static_cast<SOCKET>(socket);
  char buf[4096];
  std::string head;
  // Reads until the blank line that ends the head; any body after it is ignored.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) {
      closesocket(s);
      return;
    }
    head.append(buf, static_cast<std::size_t>(n));
  }
  // "GET <path>?<query> HTTP/1.1"
  const auto from = head.find(' ') + 1;
  // For "GET /webservice/download/pdf/8100-7?x=1 HTTP/1.1" the text between the first two spaces
  // is the target, and cutting at '?' leaves "/webservice/download/pdf/8100-7".
  std::string path = head.substr(from, head.find(' ', from) - from);
  path = path.substr(0, path.find('?'));
  static const std::string kPdfPath = "/webservice/download/pdf/";
  // rfind at position 0 is a prefix test; here the remaining "8100-7" becomes the base id, and
  // every other path gets the recordings list.
  if (path.rfind(kPdfPath, 0) == 0) {
    AnswerPdf(socket, path.substr(kPdfPath.size()));
  } else {
    std::string body = R"({"result":{"state":200,"msg":"OK","data":[)";
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (std::size_t i = 0; i < recordings_.size(); ++i) body += (i ? "," : "") + Recording(recordings_[i]);
    }
    body += "]}}";
    SendAll(s, Head("application/json", body.size()) + body);
  }
  // Shutting down the send side before closing lets the client see end of stream after the body.
  shutdown(s, SD_SEND);
  closesocket(s);
}

void PacedService::AnswerPdf(std::uintptr_t socket, const std::string& baseId) {
  const SOCKET s = static_cast<SOCKET>(socket);
  const std::string pdf = Pdf(baseId);
  std::unique_lock<std::mutex> guard(lock_);
  // Every PDF answer first waits out delay_, or less once the service is ending; this comes before
  // the stall and hold checks.
  changed_.wait_for(guard, delay_, [&] { return ending_; });
  if (stalled_.count(baseId)) {
    ++waiting_;
    guard.unlock();
    // Sends the full head, which promises the whole length, but only the first 9 body bytes. The
    // answer then sits until the destructor sets ending_, with waiting_ counting it meanwhile.
    SendAll(s, Head("application/pdf", pdf.size()) + pdf.substr(0, 9));
    guard.lock();
    changed_.wait(guard, [&] { return ending_; });
    --waiting_;
    return;
  }
  // The predicate reads held_ and holdAll_ anew on each wake, so Hold or ReleaseAll lets this
  // answer go once its id is no longer covered.
  if (holdAll_ || held_.count(baseId)) {
    ++waiting_;
    changed_.wait(guard, [&] { return ending_ || !(holdAll_ || held_.count(baseId)); });
    --waiting_;
  }
  guard.unlock();
  SendAll(s, Head("application/pdf", pdf.size()) + pdf);
}

}  // namespace orvana::wintest
