#pragma once
// Whether the program may use its data folder at all. On Windows every user
// of the workstation may create folders under ProgramData, so the folder
// the program finds there could be a junction or symbolic link to a folder
// someone else chose; what the program then writes (its log, the database)
// would land there. The folder is opened without following reparse points
// and refused when it is one, or when it leads anywhere but to itself.
// On Linux the data folder is the user's own (or shared by choice through
// a group), and a link there is the owner's business: nothing is refused.
#include <string>

namespace orvana {

// What stands at `folder` in words for the event log ("a reparse point
// (junction or symbolic link)", "a link to C:\..."), or "" when it is a
// plain folder or nothing is there.
std::string WhyDataFolderUntrusted(const std::string& folder);

}  // namespace orvana
