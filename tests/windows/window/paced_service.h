#pragma once
// The service on loopback in this process, for the window tests whose PDFs
// must come at the test's pace: every data address answers the recordings
// set here; a PDF answer can be slow, held back until released, or stalled
// after its first bytes until the service ends. The shared stand-in has no
// such switches, and its recordings belong to every other test as well.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvana::wintest {

class PacedService {
 public:
  PacedService();
  // Lets every held and stalled answer go, then waits for the connections.
  ~PacedService();
  PacedService(const PacedService&) = delete;
  PacedService& operator=(const PacedService&) = delete;

  std::string Base() const;

  // A recording as the service lists it; its PDF's name is its base id.
  static std::string Recording(int torsoId);
  static std::string BaseId(int torsoId);
  void SetRecordings(std::vector<int> torsoIds);

  // Every PDF answer waits this long before it is sent.
  void SetPdfDelay(std::chrono::milliseconds delay);
  // PDF answers of these base ids wait, sending nothing, until released; with
  // holdAll, every PDF answer does.
  void Hold(std::set<std::string> baseIds, bool holdAll = false);
  void ReleaseAll();
  // PDF answers of these base ids send their head and first bytes, then
  // nothing more until the service ends.
  void Stall(std::set<std::string> baseIds);

  // PDF requests now waiting: held or stalled.
  int PdfsWaiting() const;

 private:
  void Accept();
  void Serve(std::uintptr_t socket);
  void AnswerPdf(std::uintptr_t socket, const std::string& baseId);

  std::uintptr_t listener_;
  int port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool ending_ = false;
  std::vector<int> recordings_;
  std::chrono::milliseconds delay_{0};
  std::set<std::string> held_, stalled_;
  bool holdAll_ = false;
  int waiting_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> served_;
};

}  // namespace orvana::wintest
