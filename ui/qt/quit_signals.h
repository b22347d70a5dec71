#pragma once
// SIGTERM and SIGINT end the program the way "Close" does: the handler only
// writes a byte into a pipe, and the event loop turns it into a signal.
#include <QObject>

class QSocketNotifier;

namespace orvana {

class CloseRequest;

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // closing, when given, is set by the signal handler itself, so a request
  // that blocks the event loop is aborted at once rather than after it ends.
  explicit QuitSignals(CloseRequest* closing = nullptr, QObject* parent = nullptr);
  ~QuitSignals() override;
  bool Installed() const { return notifier_ != nullptr; }

 signals:
  void quitRequested();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvana
