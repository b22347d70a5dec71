/*
 * Shows one stored recording's three export paths and its user fields in a grid, with eight
 * buttons that all go through cmdOpen_Click by index. Fill puts in the texts and keeps the folders
 * in tags_ and the record id in tag_, all of which the buttons read later. Open buttons hand a
 * path or folder to the UI shell. The two create buttons read the recording's JSON from the store
 * by its numeric id, write the INI file or shortcut again, and put the new path into the matching
 * box.
 */
#include "ui/diagnostics_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>

#include "export/ini_writer.h"
#include "export/lnk_writer.h"
#include "formats/decimal.h"
#include "service/service_client.h"
#include "store/record_store.h"

namespace orvana {
namespace {

// index is what cmdOpen_Click receives; row and column place the button, so indexes do not follow
// grid order. For example, index 4 sits at row 0, column 2.
struct ButtonPlace {
  int index;
  const char* caption;
  int row;
  int column;
};
// Indexes 0, 1 and 6 open the files of rows 0 to 2, indexes 4, 5 and 7 open their folders, and
// indexes 2 and 3 recreate the INI file and the shortcut.
constexpr ButtonPlace kButtons[8] = {
    {0, "OpenFile", 0, 1},      {4, "OpenDirectory", 0, 2}, {2, "CreateIniFile", 0, 3},
    {1, "OpenFile", 1, 1},      {5, "OpenDirectory", 1, 2}, {3, "CreateLnkFile", 1, 3},
    {6, "OpenFile", 2, 1},      {7, "OpenDirectory", 2, 2},
};

}  // namespace

Dialog::Dialog(AppContext& app, RecordStore& store, QWidget* parent) : QDialog(parent), app_(app), store_(store) {
  setObjectName(QStringLiteral("Dialog"));
  setWindowTitle(QStringLiteral("Name des Dialogfeldes"));
  auto* g = new QGridLayout(this);
  for (int i = 0; i < 3; ++i) {
    txtfilepath[i] = new QLineEdit;
    txtfilepath[i]->setObjectName(QStringLiteral("txtfilepath_%1").arg(i));
    txtfilepath[i]->setMinimumWidth(360);
    g->addWidget(txtfilepath[i], i, 0);
  }
  for (const ButtonPlace& b : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(b.caption));
    button->setObjectName(QStringLiteral("cmdOpen_%1").arg(b.index));
    cmdOpen[b.index] = button;
    g->addWidget(button, b.row, b.column);
    const int index = b.index;
    // index is captured by value, so each button calls the handler with its own index.
    connect(button, &QPushButton::clicked, this, [this, index] { cmdOpen_Click(index); });
  }
  txtusrflds = new QPlainTextEdit;
  txtusrflds->setObjectName(QStringLiteral("txtusrflds"));
  g->addWidget(txtusrflds, 3, 0, 1, 4);
}

void Dialog::Fill(const QString& iniFile, const QString& lnkFile, const QString& pdfFile, const QString& userFields,
                  const QString& linkFolder, const QString& pdfFolder, const QString& recordId) {
  txtfilepath[0]->setText(iniFile);
  // The INI row and the shortcut row both keep linkFolder as their folder; only the PDF row keeps
  // pdfFolder.
  tags_[0] = linkFolder;
  txtfilepath[1]->setText(lnkFile);
  tags_[1] = linkFolder;
  txtfilepath[2]->setText(pdfFile);
  tags_[2] = pdfFolder;
  txtusrflds->setPlainText(userFields);
  tag_ = recordId;
}

void Dialog::cmdOpen_Click(int index) {
  try {
    switch (index) {
      case 0: case 1: OpenPath(txtfilepath[index]->text()); break;
      case 6: OpenPath(txtfilepath[2]->text()); break;
      // Index 4 opens tags_[0] and index 5 opens tags_[1].
      case 4: case 5: OpenPath(tags_[index - 4]); break;
      case 7: OpenPath(tags_[2]); break;
      case 2: Recreate(true); break;
      case 3: Recreate(false); break;
      default: break;
    }
  } catch (const std::exception& e) {
    // Errors are only logged; the user sees nothing.
    app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
  }
}

void Dialog::OpenPath(const QString& path) {
  if (!path.isEmpty()) app_.ui->ShellOpen(path.toStdString());
}

void Dialog::Recreate(bool ini) {
  std::string result;
  if (!tag_.isEmpty()) {
    // When tag_ is empty or does not parse, result stays empty and the failure box below is shown.
    if (auto id = Decimal::TryParse(tag_.toStdString())) {
      try {
        int32_t dbrefid = id->ToInt32();
        store_.OpenConnReadAC();
        std::string json = store_.GetJsonByDbRefId(dbrefid);
        store_.CloseConnReadAC();
        // Parsed as stored: quotes and apostrophes inside texts stay as they were.
        JsonValue tree = json.empty() ? JsonValue() : ParseAnswer(json);
        // Only a JSON object reaches the writers; any other tree leaves result empty.
        if (tree.IsDictionary())
          result = ini ? WriteIniFile(app_, tree.AsDictionary()) : WriteLnkFile(app_, tree.AsDictionary());
      } catch (const std::exception& e) {
        app_.WriteLog(std::string("Failure In cmdOpen_Click: ") + e.what());
      }
    }
  }
  if (!result.empty()) {
    app_.ui->MessageBox("File created: " + result);
    // The new path replaces box 0 (INI) or box 1 (shortcut), so that row's OpenFile button opens
    // the rewritten file.
    txtfilepath[ini ? 0 : 1]->setText(QString::fromStdString(result));
  } else {
    // Reached on every failure: no id, a bad number, a caught exception, a non-object tree or an
    // empty result from a writer.
    app_.ui->MessageBox(ini ? "Could not create ini file!" : "Could not create lnk file!");
  }
}

}  // namespace orvana
