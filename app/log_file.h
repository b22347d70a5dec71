#pragma once
// The event log's file, kept open between entries. Before every entry the
// path is looked at once: when the file there is no longer the one held
// (deleted, renamed by a rotation or by someone else, replaced, or the data
// folder changed), the held one is dropped and the path opened (created)
// anew, so entries never go to a file nobody can find. Only a plain file is
// opened (plain_file.h): a link, FIFO or device put in its place by another
// user of the data folder is refused, never followed or written to.
#include <cstdint>
#include <string>

namespace orvana {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends the entry in one write; what a short write left follows it.
  // Returns the file's size after it, or -1 when it could not be written whole.
  int64_t Append(const std::string& path, const std::string& entry);
  // What stood at the path when the last opening refused it ("a symbolic
  // link"); "" once a plain file was opened, or when the open failed otherwise.
  const std::string& Refused() const { return refused_; }
  // Lets go of the file (before it is renamed: Windows cannot rename an open file).
  void Close();

 private:
  std::string path_;
  std::string refused_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
#endif
};

}  // namespace orvana
