#pragma once
// The machine's data folder, %ProgramData%\Norvadex\Kuvo\OrvanaIF, made
// ready for every user of the workstation by the Windows Installer package
// and the setup program alike (both call this, from OrvanaMsiActions.dll).
//
// Both run with an administrator's or SYSTEM's rights, and every user may
// create folders under ProgramData. A rule applied by name would follow a
// junction or symbolic link an ordinary user put in place of one of the
// three folders and grant Users Modify on whatever it points at (the
// program folder, whose OrvanaRK.exe runs elevated). So each folder is
// opened without following reparse points and held open, without delete
// sharing, from the check until its rights are set through that handle.
//
// The rights, explicit and protected (nothing inherited from ProgramData):
//   Norvadex, Kuvo  SYSTEM and Administrators full control, Users read.
//   OrvanaIF        SYSTEM and Administrators full control; Users may list
//                   the folder and add files and folders to it, but not
//                   delete or rename it, and may modify what is inside
//                   (an inherit-only entry).
#include <string>

namespace orvana::setup {

enum class DataFolderOutcome { Ready, Refused, Failed };

struct DataFolderResult {
  DataFolderOutcome outcome = DataFolderOutcome::Failed;
  std::wstring folder;   // the data folder's path
  std::wstring message;  // for the installer's log or its message box
  std::wstring details;  // further log lines (files left as they were)
};

// Only looks: refuses when one of the three folders that exists is a
// reparse point, not a folder, or owned by someone other than SYSTEM, the
// Administrators or the administrator running the installation. Changes
// nothing either way.
DataFolderResult CheckDataFolder(const std::wstring& programData);
// Checks as above, then creates what is missing and sets the rights. A
// refusal changes nothing. The plain files already in the data folder
// (one link, no reparse point) get the rights a new file gets there, so a
// database an earlier version made for one user becomes everyone's.
DataFolderResult PrepareDataFolder(const std::wstring& programData);

// %ProgramData% (CSIDL_COMMON_APPDATA), or "" when Windows does not say.
std::wstring ProgramDataFolder();

}  // namespace orvana::setup
