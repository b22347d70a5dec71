/*
 * Keeps one stored recording's three export paths, their folders, its user fields and its record
 * id, and shows them in a modal IDD_DIAGNOSTICS dialog. Fill must run before ShowModal, because
 * WM_INITDIALOG copies the paths and user fields into the controls. Each of the eight open buttons
 * reaches cmdOpen_Click with its offset from IDC_OPEN0. There it either opens a path or folder
 * through the app's shell, or rebuilds the INI or shortcut file from the record's stored JSON and
 * writes the new path back into its row.
 */
#include "ui/win32/diagnostics_dialog.h"

#include <exception>

#include "app/platform/text_win.h"
#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "formats/decimal.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "ui/win32/resource.h"

namespace orvana::win {

void DiagnosticsDialog::Fill(const std::string& iniFile, const std::string& lnkFile, const std::string& pdfFile,
                             const std::string& userFields, const std::string& linkFolder,
                             const std::string& pdfFolder, const std::string& recordId) {
  paths_ = {iniFile, lnkFile, pdfFile};
  // Rows 0 and 1 (INI and shortcut) share the link folder, so buttons 4 and 5 open the same
  // folder; row 2 is the PDF folder.
  tags_ = {linkFolder, linkFolder, pdfFolder};
  userFields_ = userFields;
  tag_ = recordId;
}

void DiagnosticsDialog::ShowModal(HWND owner) {
  DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_DIAGNOSTICS), owner, &DiagnosticsDialog::Proc,
                  reinterpret_cast<LPARAM>(this));
  // The dialog is gone once DialogBoxParamW returns, so the handle is cleared; after that PathText
  // and SetPathText use only paths_, and Close does nothing.
  hwnd_ = nullptr;
}

void DiagnosticsDialog::Close() {
  if (hwnd_) EndDialog(hwnd_, IDCANCEL);
}

INT_PTR CALLBACK DiagnosticsDialog::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lp);
    reinterpret_cast<DiagnosticsDialog*>(lp)->hwnd_ = hwnd;
  }
  // Messages that arrive before WM_INITDIALOG find no pointer stored and get FALSE, the dialog
  // manager's default handling.
  auto* self = reinterpret_cast<DiagnosticsDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->OnMessage(msg, wp, lp) : FALSE;
}

INT_PTR DiagnosticsDialog::OnMessage(UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      for (int i = 0; i < 3; ++i) SetPathText(i, paths_[i]);
      SetDlgItemTextW(hwnd_, IDC_USERFIELDS, to_wide(userFields_).c_str());
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id == IDCANCEL || id == IDOK) {
        EndDialog(hwnd_, id);
      } else if (id >= IDC_OPEN0 && id <= IDC_OPEN7 && HIWORD(wp) == BN_CLICKED) {
        cmdOpen_Click(id - IDC_OPEN0);
      }
      return TRUE;
    }
    case WM_CLOSE:
      EndDialog(hwnd_, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

std::string DiagnosticsDialog::PathText(int row) const {
  // While the dialog is open the edit box itself is read, so a path the user typed there is the
  // one that gets opened.
  if (!hwnd_) return paths_[row];
  HWND box = GetDlgItem(hwnd_, IDC_PATH0 + row);
  const int n = GetWindowTextLengthW(box);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), n + 1)));
  return to_utf8(text);
}

void DiagnosticsDialog::SetPathText(int row, const std::string& text) {
  paths_[row] = text;
  if (hwnd_) SetDlgItemTextW(hwnd_, IDC_PATH0 + row, to_wide(text).c_str());
}

void DiagnosticsDialog::cmdOpen_Click(int index) {
  try {
    switch (index) {
      case 0: case 1: OpenPath(PathText(index)); break;
      // Button 6 opens the PDF path (row 2), and button 7 its folder.
      case 6: OpenPath(PathText(2)); break;
      case 4: case 5: OpenPath(tags_[index - 4]); break;
      case 7: OpenPath(tags_[2]); break;
      case 2: Recreate(true); break;
      case 3: Recreate(false); break;
      default: break;
    }
  } catch (const std::exception& e) {
    app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
  }
}

void DiagnosticsDialog::OpenPath(const std::string& path) {
  if (!path.empty()) app_.ui->ShellOpen(path);
}

void DiagnosticsDialog::Recreate(bool ini) {
  std::string result;
  if (!tag_.empty()) {
    if (auto id = Decimal::TryParse(tag_)) {
      try {
        // Any exception from the conversion, the store or the writers is logged below and leaves
        // result empty, which brings up the failure box.
        const int32_t dbrefid = id->ToInt32();
        store_.OpenConnReadAC();
        const std::string json = store_.GetJsonByDbRefId(dbrefid);
        store_.CloseConnReadAC();
        // Parsed as stored: quotes and apostrophes inside texts stay as they were.
        JsonValue tree = json.empty() ? JsonValue() : ParseAnswer(json);
        if (tree.IsDictionary())
          result = ini ? WriteIniFile(app_, tree.AsDictionary()) : WriteLnkFile(app_, tree.AsDictionary());
      } catch (const std::exception& e) {
        app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
      }
    }
  }
  if (!result.empty()) {
    app_.ui->MessageBox("File created: " + result);
    // Row 0 holds the INI path, row 1 the shortcut path.
    SetPathText(ini ? 0 : 1, result);
  } else {
    app_.ui->MessageBox(ini ? "Could not create ini file!" : "Could not create lnk file!");
  }
}

}  // namespace orvana::win
