#pragma once
// A file written under a temporary name beside its final place and renamed
// into place only when complete, so readers never see a partial file.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace orvana {

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates a fresh temporary file in folder for the final name.
  bool Open(const std::string& folder, const std::string& fileName);
  bool Write(const char* data, std::size_t size);
  // Up to maxBytes of what was written so far (for reporting a refused answer).
  std::string ReadBack(std::size_t maxBytes);
  // Flushes to disk and renames over the final path (replacing an older file).
  bool Commit();
  // Removes the temporary file; nothing happens to the final path.
  void Discard();

  // Bytes written so far.
  std::size_t Size() const { return size_; }
  const std::string& FinalPath() const { return finalPath_; }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& what);

  std::FILE* file_ = nullptr;
  // The stream's buffer: large enough that a usual PDF goes to the disk in a
  // single write instead of one per 4 KiB the stream would choose itself.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_;
  std::string folder_;
  std::string tempPath_;
  std::string finalPath_;
  std::string error_;
  std::size_t size_ = 0;
};

}  // namespace orvana
