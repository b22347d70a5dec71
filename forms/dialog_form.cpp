#include "forms/dialog_form.h"

#include <exception>

#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "formats/decimal.h"
#include "service/service_client.h"
#include "store/record_store.h"

namespace orvana {

DialogForm::DialogForm(AppContext& app, RecordStore& store) : app_(app), store_(store) {}

void DialogForm::Fill(const std::string& iniFile, const std::string& lnkFile, const std::string& pdfFile,
                      const std::string& userFields, const std::string& linkFolder, const std::string& pdfFolder,
                      const std::string& recordId) {
  SetPathText(0, iniFile);
  tags_[0] = linkFolder;
  SetPathText(1, lnkFile);
  tags_[1] = linkFolder;
  SetPathText(2, pdfFile);
  tags_[2] = pdfFolder;
  userFields_ = userFields;
  if (screen_) screen_->SetText(ControlId::UserFieldsBox, userFields_);
  tag_ = recordId;
}

void DialogForm::Attach(DialogScreen& screen) {
  screen_ = &screen;
  screen.SetText(ControlId::RecordingDialog, ControlCaption(ControlId::RecordingDialog));
  for (int i = 0; i < 3; ++i) screen.SetText(DialogPathBox(i), paths_[i]);
  screen.SetText(ControlId::UserFieldsBox, userFields_);
}

void DialogForm::Detach() {
  if (!screen_) return;
  for (int i = 0; i < 3; ++i) paths_[i] = screen_->Text(DialogPathBox(i));
  screen_ = nullptr;
}

std::string DialogForm::PathText(int i) const { return screen_ ? screen_->Text(DialogPathBox(i)) : paths_.at(i); }

void DialogForm::SetPathText(int i, const std::string& text) {
  paths_.at(i) = text;
  if (screen_) screen_->SetText(DialogPathBox(i), text);
}

void DialogForm::RunDialogAction(int index) {
  try {
    switch (index) {
      case 0: case 1: OpenPath(PathText(index)); break;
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

void DialogForm::OpenPath(const std::string& path) {
  if (!path.empty()) app_.ui->ShellOpen(path);
}

void DialogForm::Recreate(bool ini) {
  std::string result;
  if (!tag_.empty()) {
    if (auto id = Decimal::TryParse(tag_)) {
      try {
        int32_t dbrefid = id->ToInt32();
        store_.OpenReadConnection();
        std::string json = store_.GetJsonByDbRefId(dbrefid);
        store_.CloseReadConnection();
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
    SetPathText(ini ? 0 : 1, result);
  } else {
    app_.ui->MessageBox(ini ? "Could not create ini file!" : "Could not create lnk file!");
  }
}

}  // namespace orvana
