#pragma once
// A request's network, file and database work runs on a thread of its own,
// so the window keeps answering (the recording dialog, the folder chooser,
// message boxes, the tray menu) while an export goes on, and the export
// never waits for a window.
//
// The worker has a context of its own: a snapshot of the configuration
// taken when the request starts (a folder or mode changed meanwhile applies
// from the next request), its own store and connections, and its own
// service client over the program's transport. Its lines go through the
// program's one log, and the window's close request is its own. What the
// window must show is queued here and run on the window thread, in the
// order it was queued.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/app_context.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "sync/request_view.h"

namespace orvana {

class RequestWorker final : public UiPort {
 public:
  RequestWorker(AppContext& app, ServiceClient& client, RequestView& view);
  // Waits for a request still running; its queued window work is dropped.
  ~RequestWorker() override;
  RequestWorker(const RequestWorker&) = delete;
  RequestWorker& operator=(const RequestWorker&) = delete;

  using Work = std::function<void(AppContext& app, RecordStore& store, ServiceClient& client)>;
  // Window thread, while none runs: takes the snapshot and starts `work` on
  // the worker thread. `done` runs on the window thread after `work` ended
  // and after everything it queued.
  void Start(Work work, std::function<void()> done);
  // Window thread: a request started and not yet done.
  bool Running() const { return running_; }
  // Any thread: runs `fn` on the window thread after what was queued before.
  void Post(std::function<void()> fn);
  // Window thread: runs what was queued. Nothing when it is doing so already
  // further up the stack (a message box it showed is open): the rest waits
  // for that box, as it would without the worker.
  void RunPosted();
  // Window thread: waits until the work has ended and runs what it queued,
  // also from inside a queued item. With a close requested, the transfers
  // are cut and the export stops after the recording in hand, so this is
  // short, and the queued boxes are not shown.
  void Wait();

  // ---- the worker context's port: everything goes to the window thread
  void MessageBox(const std::string& text, MessageKind kind) override;
  void ShellOpen(const std::string& path) override;
  void ShowExportProgress(std::size_t done, std::size_t total) override;
  void DatabaseUnavailable(const std::string& text) override;
  void DatabaseOpened() override;

 private:
  AppContext& app_;
  RequestView& view_;
  AppContext own_;
  RecordStore store_;
  ServiceClient client_;
  std::thread thread_;
  bool running_ = false;      // window thread only
  bool runningPosted_ = false;  // window thread only
  void RunQueue();
  std::mutex lock_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace orvana
