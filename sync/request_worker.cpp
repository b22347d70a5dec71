#include "sync/request_worker.h"

#include <exception>
#include <utility>

namespace orvana {

RequestWorker::RequestWorker(AppContext& app, ServiceClient& client, RequestView& view)
    : app_(app), view_(view), own_(app.os, app.clock, *this), store_(own_), client_(own_, client.Transport()) {
  own_.log.WriteThrough(&app.log);
  own_.closing.Follow(&app.closing);
}

RequestWorker::~RequestWorker() {
  if (thread_.joinable()) thread_.join();
}

void RequestWorker::Start(Work work, std::function<void()> done) {
  if (thread_.joinable()) thread_.join();
  own_.cfg = app_.cfg;
  running_ = true;
  try {
    thread_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
      try {
        work(own_, store_, client_);
      } catch (const std::exception& e) {
        own_.WriteLog(std::string("Failure In the request worker: ") + e.what());
      } catch (...) {
      }
      Post([this, done = std::move(done)] {
        if (thread_.joinable()) thread_.join();
        running_ = false;
        if (done) done();
      });
    });
  } catch (...) {
    running_ = false;
    throw;
  }
}

void RequestWorker::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    posted_.push_back(std::move(fn));
  }
  view_.RunOnWindowThread([this] { RunPosted(); });
}

void RequestWorker::RunPosted() {
  if (runningPosted_) return;
  runningPosted_ = true;
  RunQueue();
  runningPosted_ = false;
}

void RequestWorker::RunQueue() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (posted_.empty()) break;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    try {
      fn();
    } catch (...) {
      // each item reports its own failures; the rest still runs
    }
  }
}

void RequestWorker::Wait() {
  if (thread_.joinable()) thread_.join();
  // Also when a queued item is still running further up the stack: a
  // session end arrives while the window thread waits on the shell (the
  // tray icon's update) or on a box, and its handler must see the request's
  // end and write the closing lines before it returns; Windows ends the
  // process right after. Only closing waits like this, and no box of the
  // request is shown then.
  RunQueue();
}

void RequestWorker::MessageBox(const std::string& text, MessageKind kind) {
  Post([this, text, kind] {
    // A box at close would hold the closing lines for a click.
    if (app_.ui && !app_.closing.Requested()) app_.ui->MessageBox(text, kind);
  });
}

void RequestWorker::ShellOpen(const std::string& path) {
  Post([this, path] {
    if (app_.ui) app_.ui->ShellOpen(path);
  });
}

void RequestWorker::ShowExportProgress(std::size_t done, std::size_t total) {
  Post([this, done, total] {
    if (app_.ui) app_.ui->ShowExportProgress(done, total);
  });
}

void RequestWorker::DatabaseUnavailable(const std::string& text) {
  Post([this, text] {
    if (app_.ui) app_.ui->DatabaseUnavailable(text);
  });
}

void RequestWorker::DatabaseOpened() {
  Post([this] {
    if (app_.ui) app_.ui->DatabaseOpened();
  });
}

}  // namespace orvana
