/*
 * Names and writes the shortcut that points at a recording's PDF. LnkFileName joins the name,
 * cycle, start and end fields with the base id and returns "" as soon as one of them cannot stand
 * in a file name. WriteLnkFile refuses such names and names too long for their staging form. It
 * writes the BuildShellLink bytes under a staging name in the link folder and moves them onto the
 * final name.
 */
#include "export/lnk_writer.h"

#include <exception>

#include "app/folders.h"
#include "app/staging_names.h"
#include "export/export_values.h"
#include "export/file_io.h"
#include "export/file_names.h"
#include "export/shell_link.h"

namespace orvana {

namespace {

constexpr const char* kFailurePrefix = "Failure In WriteLnkFile: ";

}  // namespace

std::string LnkFileName(const DictionaryPtr& dbDict) {
  const JsonValue dict(dbDict);
  const std::string baseid = DictText(dbDict, "baseid");
  // Every part is read before the base id check. The array order is the order of the parts in the
  // name.
  const std::string parts[] = {
      DictText(dbDict, "name"),
      DictText(dbDict, "cycle"),
      ExportDate(GetDictItem(dict, "start"), DateStyle::FileName),
      ExportDate(GetDictItem(dict, "end"), DateStyle::FileName),
  };
  if (!IsSafeBaseId(baseid)) return std::string();
  std::string name;
  for (const std::string& part : parts) {
    if (!IsSafeNamePart(part)) return std::string();
    // With name "Unit", cycle "7" and base id "B1", the result is "Unit - 7 - <start> - <end> - B1
    // - B1.lnk".
    name += part + " - ";
  }
  return name + baseid + " - " + baseid + ".lnk";
}

std::string WriteLnkFile(AppContext& app, const DictionaryPtr& dbDict, WriteOutcome* outcome) {
  WriteOutcome ignored;
  WriteOutcome& result = outcome ? *outcome : ignored;
  result = WriteOutcome::Failed;
  try {
    const std::string fileName = LnkFileName(dbDict);
    // The temporary name is the longer one.
    if (fileName.empty() || !FitsInFileName(fileName + ".~")) {
      result = WriteOutcome::NameRefused;
      LogWriterFailure(app, std::string(kFailurePrefix) + "the shortcut name holds characters a file name cannot hold",
                       dbDict);
      return std::string();
    }
    const std::string finalPath = app.cfg.linkFolder + kPathSepStr + fileName;
    // Another session may be writing the same file at this moment.
    const std::string tempPath =
        app.cfg.linkFolder + kPathSepStr + StagingName("", fileName, kExportStagingSuffix);
    // Uses the raw base id; LnkFileName has already passed it through IsSafeBaseId.
    const std::string target = app.cfg.pdfFolder + kPathSepStr + DictText(dbDict, "baseid") + ".pdf";
    std::string error;
    // When the write fails the move is not tried, so error holds the message of whichever step
    // failed. The staging file is removed in both cases.
    if (!WriteNewFile(tempPath, BuildShellLink(target, app.cfg.linkFolder), error) ||
        !MoveIntoPlace(tempPath, finalPath, error)) {
      RemoveQuietly(tempPath);
      LogWriterFailure(app, kFailurePrefix + error + ": " + finalPath, dbDict);
      return std::string();
    }
    result = WriteOutcome::Written;
    return finalPath;
  } catch (const std::exception& e) {
    LogWriterFailure(app, kFailurePrefix + std::string(e.what()), dbDict);
    return std::string();
  }
}

}  // namespace orvana
