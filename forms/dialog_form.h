#pragma once
// Dialog without a toolkit: one stored recording's three export files, with
// the eight actions of its buttons (open a file, open its folder, write the
// INI file or the shortcut again from the JSON text kept in the database).
#include <array>
#include <string>

#include "app/app_context.h"
#include "forms/screen.h"

namespace orvana {

class RecordStore;

class DialogForm {
 public:
  DialogForm(AppContext& app, RecordStore& store);

  // The row's values, before the dialog is shown (or again while it is).
  void Fill(const std::string& iniFile, const std::string& lnkFile, const std::string& pdfFile,
            const std::string& userFields, const std::string& linkFolder, const std::string& pdfFolder,
            const std::string& recordId);

  // The skin's dialog window exists: the values go to its controls, and
  // from now on the path boxes are read from there (the user may edit them).
  void Attach(DialogScreen& screen);
  // The dialog window closes.
  void Detach();

  // The one handler of the eight buttons; other indexes do nothing.
  void RunDialogAction(int index);

  // DialogPathBox(i): text and tag; the dialog's own tag (the record id).
  std::string PathText(int i) const;
  const std::string& PathTag(int i) const { return tags_.at(i); }
  const std::string& RecordTag() const { return tag_; }
  const std::string& UserFields() const { return userFields_; }

 private:
  AppContext& app_;
  RecordStore& store_;
  DialogScreen* screen_ = nullptr;
  std::array<std::string, 3> paths_;
  std::array<std::string, 3> tags_;
  std::string userFields_;
  std::string tag_;

  void SetPathText(int i, const std::string& text);
  void OpenPath(const std::string& path);
  void Recreate(bool ini);
};

}  // namespace orvana
