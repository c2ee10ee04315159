#pragma once
// The progress dialog of a long export, import or batch run: what is done
// so far and a Cancel button. It appears at the first report of a run
// (1000 rows or 100 statements), modal over the window; the callback it
// hands out keeps the window painted and answers false once Cancel is
// pressed. It may be called from the thread that runs a dump's stream: the
// dialog then shows the latest count through its own thread's events.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "app/commands/command_host.h"
#include "app/window/thread_relay.h"

class QProgressDialog;
class QWidget;

namespace app {

class TransferProgress : public ProgressView {
 public:
  // onCancel also runs when Cancel is pressed: what stops a call that is
  // waiting on the server between two reports.
  TransferProgress(QWidget* parent, const QString& title, std::function<void()> onCancel = {});
  ~TransferProgress() override;
  TransferProgress(const TransferProgress&) = delete;
  TransferProgress& operator=(const TransferProgress&) = delete;

  interchange::TProgressEvent Callback() override;
  void SetStage(std::string_view stage) override;

 private:
  // On the dialog's thread: shows the count, and the dialog if hidden.
  void Show(int done);

  std::unique_ptr<QProgressDialog> dialog_;
  QString stage_;
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  // The count told last from another thread, and what brings it to the
  // dialog (destroyed first: a count on its way is then dropped).
  std::atomic<int> toldDone_{0};
  std::unique_ptr<ThreadRelay> relay_;
};

}  // namespace app
