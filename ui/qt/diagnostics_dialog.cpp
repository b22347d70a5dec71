/*
 * Lays the recording dialog out as a grid: one labelled path box per export file, eight buttons
 * placed beside them from a table, and a labelled multi-line field below. Pressing a button only
 * passes its id to the DialogForm, which decides what happens. SetText and Text reach the window
 * title, that field and the path boxes by id. Any other id is ignored on write and reads back as
 * an empty string.
 */
#include "ui/qt/diagnostics_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orvana {
namespace {

// Three rows beside the three path boxes: INI, shortcut, PDF.
struct ButtonPlace {
  int index, row, column;
};
// Columns here count from the first button column and gain one when placed, after the label (0)
// and the box (1). For example, {4, 0, 2} puts button 4 in row 0, grid column 3. Row 2 holds only
// two buttons.
constexpr ButtonPlace kButtons[8] = {
    {0, 0, 1}, {4, 0, 2}, {2, 0, 3}, {1, 1, 1}, {5, 1, 2}, {3, 1, 3}, {6, 2, 1}, {7, 2, 2},
};

}  // namespace

RecordingDialog::RecordingDialog(DialogForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName(QString::fromLatin1(ControlName(ControlId::RecordingDialog)));
  auto* g = new QGridLayout(this);
  // Each box has its label, the label's buddy: a screen reader names the box by it.
  auto label = [](ControlId id, QWidget* box) {
    auto* l = new QLabel(QString::fromUtf8(DialogLabel(id)));
    l->setBuddy(box);
    box->setAccessibleName(l->text().chopped(1));
    return l;
  };
  for (ExportFile file : kExportFiles) {
    QLineEdit*& box = pathBoxes_[static_cast<std::size_t>(file)];
    box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(ControlName(PathBoxOf(file))));
    box->setMinimumWidth(360);
    g->addWidget(label(PathBoxOf(file), box), static_cast<int>(file), 0);
    g->addWidget(box, static_cast<int>(file), 1);
  }
  for (const ButtonPlace& b : kButtons) {
    const ControlId id = DialogButton(b.index);
    auto* button = new QPushButton(QString::fromLatin1(ControlCaption(id)));
    button->setObjectName(QString::fromLatin1(ControlName(id)));
    button->setAccessibleName(QString::fromUtf8(AccessibleName(id)));
    buttons_[b.index] = button;
    g->addWidget(button, b.row, b.column + 1);
    // The id is captured by value, so each button reports its own id.
    connect(button, &QPushButton::clicked, this, [this, id] { form_.Press(id); });
  }
  userFieldsBox_ = new QPlainTextEdit;
  userFieldsBox_->setObjectName(QString::fromLatin1(ControlName(ControlId::UserFieldsBox)));
  userFieldsBox_->setTabChangesFocus(true);  // it shows the fields; Tab goes on to the next control
  // The label and the field span five columns: the label, the box and the three button columns.
  g->addWidget(label(ControlId::UserFieldsBox, userFieldsBox_), 3, 0, 1, 5);
  g->addWidget(userFieldsBox_, 4, 0, 1, 5);
}

QPushButton* RecordingDialog::Button(ControlId id) const {
  // A linear search of the button slots; an id that names no dialog button gives nullptr.
  for (int i = 0; i < kDialogButtonCount; ++i)
    if (DialogButton(i) == id) return buttons_[i];
  return nullptr;
}

void RecordingDialog::SetText(ControlId id, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (id == ControlId::RecordingDialog) setWindowTitle(t);
  else if (id == ControlId::UserFieldsBox) userFieldsBox_->setPlainText(t);
  for (ExportFile file : kExportFiles)
    if (id == PathBoxOf(file)) PathBox(file)->setText(t);
}

std::string RecordingDialog::Text(ControlId id) {
  if (id == ControlId::RecordingDialog) return windowTitle().toStdString();
  if (id == ControlId::UserFieldsBox) return userFieldsBox_->toPlainText().toStdString();
  for (ExportFile file : kExportFiles)
    if (id == PathBoxOf(file)) return PathBox(file)->text().toStdString();
  return {};
}

}  // namespace orvana
