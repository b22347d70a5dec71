#pragma once
// How an export file write ended. A name refused for safety never becomes
// writable by trying again; a failure of the disk or the share may.
namespace orvana {

enum class WriteOutcome { Written, NameRefused, Failed };

}  // namespace orvana
