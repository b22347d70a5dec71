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

Dialog::Dialog(DialogForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName(QString::fromLatin1(ControlName(ControlId::Dialog)));
  auto* g = new QGridLayout(this);
  for (int i = 0; i < 3; ++i) {
    txtfilepath[i] = new QLineEdit;
    txtfilepath[i]->setObjectName(QString::fromLatin1(ControlName(orvana::txtfilepath(i))));
    txtfilepath[i]->setMinimumWidth(360);
    g->addWidget(txtfilepath[i], i, 0);
  }
  for (const ButtonPlace& b : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(ControlCaption(orvana::cmdOpen(b.index))));
    button->setObjectName(QString::fromLatin1(ControlName(orvana::cmdOpen(b.index))));
    cmdOpen[b.index] = button;
    g->addWidget(button, b.row, b.column);
    const int index = b.index;
    connect(button, &QPushButton::clicked, this, [this, index] { form_.cmdOpen_Click(index); });
  }
  txtusrflds = new QPlainTextEdit;
  txtusrflds->setObjectName(QString::fromLatin1(ControlName(ControlId::txtusrflds)));
  g->addWidget(txtusrflds, 3, 0, 1, 4);
}

void Dialog::SetText(ControlId id, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (id == ControlId::Dialog) setWindowTitle(t);
  else if (id == ControlId::txtusrflds) txtusrflds->setPlainText(t);
  for (int i = 0; i < 3; ++i)
    if (id == orvana::txtfilepath(i)) txtfilepath[i]->setText(t);
}

std::string Dialog::Text(ControlId id) {
  if (id == ControlId::Dialog) return windowTitle().toStdString();
  if (id == ControlId::txtusrflds) return txtusrflds->toPlainText().toStdString();
  for (int i = 0; i < 3; ++i)
    if (id == orvana::txtfilepath(i)) return txtfilepath[i]->text().toStdString();
  return {};
}

}  // namespace orvana
