#pragma once
// Fetches the PDFs of the next recordings while the export loop handles the
// one in hand. A few helper threads each run ServiceClient::DownloadPdf on a
// context of their own (the same checks, each file staged under its own
// name); the export takes the results in the answer's order, on the window
// thread, and writes each download's log lines when it reaches that
// recording, so the log reads as with one transfer at a time.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "service/service_client.h"

namespace orvana {

// The settings key and the most transfers at once; 1 fetches one PDF after
// the other on the window thread, without helper threads.
inline constexpr const char* kPdfDownloadsAtOnceKey = "pdf_downloads_at_once";
inline constexpr int kMostPdfDownloadsAtOnce = 4;

// The setting as a number from 1 to kMostPdfDownloadsAtOnce; anything that
// is no whole number of at least 1 counts as the most.
int PdfDownloadsAtOnce(AppContext& app);

class PdfPrefetcher {
 public:
  // atOnce helper threads, each with its own client on `service`'s transport.
  PdfPrefetcher(AppContext& app, ServiceClient& service, int atOnce);
  // Stops the transfers in flight (their staging files go with them) and
  // drops what was not started or not taken.
  ~PdfPrefetcher();
  PdfPrefetcher(const PdfPrefetcher&) = delete;
  PdfPrefetcher& operator=(const PdfPrefetcher&) = delete;

  // Queues the download of pdfName for the recording at position `key`;
  // `next`: before every other one waiting.
  void Start(std::size_t key, const std::string& pdfName, bool next = false);
  // A download queued for `key` under this name and not yet taken.
  bool Has(std::size_t key, const std::string& pdfName) const;
  // Downloads queued and not yet taken.
  std::size_t Outstanding() const;
  // Waits for the download of `key` (starting it now when it was not);
  // writes the download's log lines and returns what
  // DownloadPdf returned: the saved file's path, or "", and how the
  // transfer ended.
  std::string Take(std::size_t key, const std::string& pdfName, TransferEnd* end = nullptr);
  // Forgets the download of `key`, if any; one in flight still ends on its own.
  void Drop(std::size_t key);

 private:
  struct Job {
    std::size_t key = 0;
    std::string pdfName;
    bool done = false;
    bool notStarted = false;  // a close came first
    std::string path;
    TransferEnd end = TransferEnd::Unreached;
    // A good download waits staged until the export reaches its recording;
    // a job dropped or left behind by a close takes it away with it.
    std::unique_ptr<StagedFile> staged;
    std::vector<std::string> lines;
  };
  class Worker;

  void Run(Worker& worker);

  AppContext& app_;
  ServiceClient& service_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::map<std::size_t, std::shared_ptr<Job>> jobs_;
  // The end of the export: the queue stops serving (under the lock) and
  // every transfer in flight is cut (stop_, which also follows the close).
  bool stopping_ = false;
  CloseRequest stop_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace orvana
