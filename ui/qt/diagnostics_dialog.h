#pragma once
// Dialog: the Qt skin of the recording dialog. Its buttons go to the
// DialogForm, which owns what they do.
#include <QDialog>
#include <array>

#include "forms/dialog_form.h"
#include "forms/screen.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvana {

class RecordingDialog : public QDialog, public DialogScreen {
  Q_OBJECT

 public:
  RecordingDialog(DialogForm& form, QWidget* parent = nullptr);

  DialogForm& Form() { return form_; }
  QLineEdit* PathBox(ExportFile file) const { return pathBoxes_.at(static_cast<std::size_t>(file)); }
  QPushButton* Button(ControlId id) const;

  // DialogScreen
  void SetText(ControlId id, const std::string& text) override;
  std::string Text(ControlId id) override;

 private:
  DialogForm& form_;
  std::array<QLineEdit*, 3> pathBoxes_{};
  QPlainTextEdit* userFieldsBox_ = nullptr;
  std::array<QPushButton*, kDialogButtonCount> buttons_{};
};

}  // namespace orvana
