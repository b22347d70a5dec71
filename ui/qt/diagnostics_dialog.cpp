#include "ui/qt/diagnostics_dialog.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orvana {
namespace {

// Three rows beside the three path boxes: INI, shortcut, PDF.
struct ButtonPlace {
  int index, row, column;
};
constexpr ButtonPlace kButtons[8] = {
    {0, 0, 1}, {4, 0, 2}, {2, 0, 3}, {1, 1, 1}, {5, 1, 2}, {3, 1, 3}, {6, 2, 1}, {7, 2, 2},
};

}  // namespace

RecordingDialog::RecordingDialog(DialogForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName(QString::fromLatin1(ControlName(ControlId::RecordingDialog)));
  auto* g = new QGridLayout(this);
  for (int i = 0; i < 3; ++i) {
    DialogPathBox[i] = new QLineEdit;
    DialogPathBox[i]->setObjectName(QString::fromLatin1(ControlName(orvana::DialogPathBox(i))));
    DialogPathBox[i]->setMinimumWidth(360);
    g->addWidget(DialogPathBox[i], i, 0);
  }
  for (const ButtonPlace& b : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(ControlCaption(orvana::DialogButton(b.index))));
    button->setObjectName(QString::fromLatin1(ControlName(orvana::DialogButton(b.index))));
    DialogButton[b.index] = button;
    g->addWidget(button, b.row, b.column);
    const int index = b.index;
    connect(button, &QPushButton::clicked, this, [this, index] { form_.RunDialogAction(index); });
  }
  UserFieldsBox = new QPlainTextEdit;
  UserFieldsBox->setObjectName(QString::fromLatin1(ControlName(ControlId::UserFieldsBox)));
  g->addWidget(UserFieldsBox, 3, 0, 1, 4);
}

void RecordingDialog::SetText(ControlId id, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (id == ControlId::RecordingDialog) setWindowTitle(t);
  else if (id == ControlId::UserFieldsBox) UserFieldsBox->setPlainText(t);
  for (int i = 0; i < 3; ++i)
    if (id == orvana::DialogPathBox(i)) DialogPathBox[i]->setText(t);
}

std::string RecordingDialog::Text(ControlId id) {
  if (id == ControlId::RecordingDialog) return windowTitle().toStdString();
  if (id == ControlId::UserFieldsBox) return UserFieldsBox->toPlainText().toStdString();
  for (int i = 0; i < 3; ++i)
    if (id == orvana::DialogPathBox(i)) return DialogPathBox[i]->text().toStdString();
  return {};
}

}  // namespace orvana
