#pragma once
// SIGTERM and SIGINT end the program the way "Close" does: the handler only
// writes a byte into a pipe, and the event loop turns it into a signal.
#include <QObject>

class QSocketNotifier;

namespace orvana {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
  bool Installed() const { return notifier_ != nullptr; }

 signals:
  void quitRequested();

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvana
