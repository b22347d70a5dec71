#pragma once
// Dialog: one stored recording's three export files with buttons to open
// each file or its folder, its user fields, and the re-creation of its INI
// file or shortcut from the JSON text kept in the database.
#include <windows.h>

#include <array>
#include <string>

#include "app/app_context.h"

namespace orvana {
class RecordStore;
}

namespace orvana::win {

class DiagnosticsDialog {
 public:
  DiagnosticsDialog(AppContext& app, RecordStore& store, HINSTANCE instance)
      : app_(app), store_(store), instance_(instance) {}

  void Fill(const std::string& iniFile, const std::string& lnkFile, const std::string& pdfFile,
            const std::string& userFields, const std::string& linkFolder, const std::string& pdfFolder,
            const std::string& recordId);
  // Modal, owned by `owner`; returns when the dialog closes.
  void ShowModal(HWND owner);
  void Close();
  // The one handler of the eight buttons; other indexes do nothing.
  void cmdOpen_Click(int index);

 private:
  AppContext& app_;
  RecordStore& store_;
  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  std::array<std::string, 3> paths_;
  std::array<std::string, 3> tags_;
  std::string userFields_;
  std::string tag_;

  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  std::string PathText(int row) const;
  void SetPathText(int row, const std::string& text);
  void OpenPath(const std::string& path);
  void Recreate(bool ini);
};

}  // namespace orvana::win
