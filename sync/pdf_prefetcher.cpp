#include "sync/pdf_prefetcher.h"

#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

#include "app/core_api.h"
#include "app/whole_number.h"

namespace orvana {

int PdfDownloadsAtOnce(AppContext& app) {
  try {
    const auto n = ToWholeNumber(GetSetting(app, kPdfDownloadsAtOnceKey, ""), 1,
                                 std::numeric_limits<int32_t>::max());
    if (n) return *n < kMostPdfDownloadsAtOnce ? static_cast<int>(*n) : kMostPdfDownloadsAtOnce;
  } catch (...) {
  }
  return kMostPdfDownloadsAtOnce;
}

// One helper thread's own context: a copy of the configuration, a log that
// collects instead of writing, and a close request that follows the
// prefetcher's stop, so a close or the end of the export cuts this thread's
// transfer whether or not the export is waiting for it at that moment.
class PdfPrefetcher::Worker : public UiPort {
 public:
  Worker(AppContext& app, const ServiceClient& service, const CloseRequest& stop)
      : own_(app.os, app.clock, *this), client_(own_, service.Transport()) {
    own_.cfg = app.cfg;
    own_.closing.Follow(&stop);
  }

  void MessageBox(const std::string&, MessageKind) override {}
  void ShellOpen(const std::string&) override {}

  std::string Download(const std::string& pdfName, std::vector<std::string>& lines, TransferEnd& end,
                       std::unique_ptr<StagedFile>& staged) {
    own_.log.CollectInto(&lines);
    std::string path = client_.DownloadPdf(pdfName, &end, &staged);
    own_.log.CollectInto(nullptr);
    return path;
  }

 private:
  AppContext own_;
  ServiceClient client_;
};

PdfPrefetcher::PdfPrefetcher(AppContext& app, ServiceClient& service, int atOnce)
    : app_(app), service_(service) {
  if (atOnce < 1) atOnce = 1;
  stop_.Follow(&app.closing);
  for (int i = 0; i < atOnce; ++i) workers_.push_back(std::make_unique<Worker>(app, service, stop_));
  try {
    for (auto& w : workers_) threads_.emplace_back([this, worker = w.get()] { Run(*worker); });
  } catch (...) {
    // Fewer threads than asked: those there serve the queue; none at all
    // and Take runs the download itself.
  }
}

PdfPrefetcher::~PdfPrefetcher() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    stop_.Request();
    queue_.clear();
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PdfPrefetcher::Run(Worker& worker) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
      // Nothing new goes out after a close; should the export still ask
      // for this one, it fetches it itself as one transfer at a time would.
      if (app_.closing.Requested()) {
        job->notStarted = job->done = true;
        changed_.notify_all();
        continue;
      }
    }
    std::vector<std::string> lines;
    std::string path;
    TransferEnd end = TransferEnd::Unreached;
    std::unique_ptr<StagedFile> staged;
    try {
      path = worker.Download(job->pdfName, lines, end, staged);
    } catch (...) {
      path.clear();
      staged.reset();
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      job->path = std::move(path);
      job->end = end;
      job->staged = std::move(staged);
      job->lines = std::move(lines);
      job->done = true;
    }
    changed_.notify_all();
  }
}

void PdfPrefetcher::Start(std::size_t key, const std::string& pdfName, bool next) {
  auto job = std::make_shared<Job>();
  job->key = key;
  job->pdfName = pdfName;
  {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_[key] = job;
    if (next) queue_.push_front(job);
    else queue_.push_back(job);
  }
  changed_.notify_all();
}

bool PdfPrefetcher::Has(std::size_t key, const std::string& pdfName) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = jobs_.find(key);
  return it != jobs_.end() && it->second->pdfName == pdfName;
}

std::size_t PdfPrefetcher::Outstanding() const {
  std::lock_guard<std::mutex> guard(lock_);
  return jobs_.size();
}

void PdfPrefetcher::Drop(std::size_t key) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = jobs_.find(key);
  if (it == jobs_.end()) return;
  for (auto q = queue_.begin(); q != queue_.end(); ++q) {
    if (*q == it->second) {
      queue_.erase(q);
      break;
    }
  }
  jobs_.erase(it);
}

std::string PdfPrefetcher::Take(std::size_t key, const std::string& pdfName, TransferEnd* end) {
  if (!Has(key, pdfName)) {
    Drop(key);
    Start(key, pdfName, true);
  }
  std::shared_ptr<Job> job;
  {
    std::lock_guard<std::mutex> guard(lock_);
    job = jobs_[key];
  }
  if (threads_.empty()) {
    // No helper thread could be started: the download runs here.
    Drop(key);
    std::vector<std::string> lines;
    job->path = workers_.front()->Download(pdfName, lines, job->end, job->staged);
    job->lines = std::move(lines);
    job->done = true;
  }
  {
    // A close asked for meanwhile reaches the transfers through their
    // workers' own checks, so this wait ends with them.
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return job->done; });
    jobs_.erase(key);
  }
  if (job->notStarted) return service_.DownloadPdf(pdfName, end);
  for (const std::string& line : job->lines) app_.WriteLog(line);
  if (end) *end = job->end;
  // Its turn: the file goes in place now, after the rows ahead of it.
  if (job->staged) return service_.CommitStagedPdf(std::move(job->staged), end);
  return job->path;
}

}  // namespace orvana
