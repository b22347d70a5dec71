/*
 * On POSIX builds no data folder is refused; the answer is always empty.
 */
#include "app/data_folder_check.h"

namespace orvana {

std::string WhyDataFolderUntrusted(const std::string&) { return ""; }

}  // namespace orvana
