#include "app/window/transfer_progress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>

#include "platform/qt/qt_text.h"
#include "translation/translation.h"

namespace app {

using platform::qt::QText;

TransferProgress::TransferProgress(QWidget* parent, const QString& title,
                                   std::function<void()> onCancel)
    : dialog_(std::make_unique<QProgressDialog>(title, QText(translation::TranslateText("Cancel")),
                                                0, 0, parent)) {
  dialog_->setObjectName("TransferProgress");
  dialog_->setWindowTitle(title);
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(),
                   [cancelled = cancelled_, onCancel = std::move(onCancel)] {
                     cancelled->store(true);
                     if (onCancel)
                       onCancel();
                   });
  relay_ = std::make_unique<ThreadRelay>([this] { Show(toldDone_.load()); });
}

TransferProgress::~TransferProgress() = default;

void TransferProgress::SetStage(std::string_view stage) {
  stage_ = QText(stage);
}

void TransferProgress::Show(int done) {
  const QString count = QText(translation::TranslateText("Done:")) + " " + QString::number(done);
  dialog_->setLabelText(stage_.isEmpty() ? count : stage_ + "\n" + count);
  dialog_->setValue(0);
  // Shown, and so modal, before the event loop runs: until then a click
  // on the window would reach it in the middle of the run.
  if (!dialog_->isVisible()) {
    dialog_->show();
  }
}

interchange::TProgressEvent TransferProgress::Callback() {
  QProgressDialog* dialog = dialog_.get();
  std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
  return [this, dialog, cancelled](int done) {
    if (QThread::currentThread() != dialog->thread()) {
      // Told by a stream on the worker thread: the dialog shows the count
      // on its own thread, the answer comes from the flag its Cancel
      // button sets.
      toldDone_.store(done);
      relay_->Wake();
      return !cancelled->load();
    }
    Show(done);
    QApplication::processEvents();
    return !dialog->wasCanceled() && !cancelled->load();
  };
}

}  // namespace app
