/*
 * Forwards removal of unused staging files to RemoveStagingFile.
 */
#include "export/file_io.h"

#include "app/staging_names.h"

namespace orvana {

void RemoveQuietly(const std::string& path) { RemoveStagingFile(path); }

}  // namespace orvana
