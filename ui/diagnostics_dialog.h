#pragma once
// Dialog: one stored recording's export files, with buttons to open each
// file or its folder and to write the INI file or the shortcut again from
// the JSON text kept in the database.
#include <QDialog>
#include <QString>
#include <array>

#include "app/app_context.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvana {

class RecordStore;

class Dialog : public QDialog {
  Q_OBJECT

 public:
  Dialog(AppContext& app, RecordStore& store, QWidget* parent = nullptr);

  void Fill(const QString& iniFile, const QString& lnkFile, const QString& pdfFile, const QString& userFields,
            const QString& linkFolder, const QString& pdfFolder, const QString& recordId);
  // The one handler of the eight buttons; other indexes do nothing.
  void cmdOpen_Click(int index);

  QLineEdit* PathBox(int i) const { return txtfilepath.at(i); }
  QString PathTag(int i) const { return tags_.at(i); }
  QString RecordTag() const { return tag_; }
  QPushButton* Button(int i) const { return cmdOpen.at(i); }

 private:
  AppContext& app_;
  RecordStore& store_;
  std::array<QLineEdit*, 3> txtfilepath{};
  std::array<QString, 3> tags_;
  QPlainTextEdit* txtusrflds = nullptr;
  std::array<QPushButton*, 8> cmdOpen{};
  QString tag_;

  void OpenPath(const QString& path);
  void Recreate(bool ini);
};

}  // namespace orvana
