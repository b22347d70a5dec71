#include "service/staged_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "app/folders.h"
#include "app/native_path.h"
#include "app/plain_file.h"
#include "app/staging_names.h"

namespace orvana {
namespace fs = std::filesystem;
namespace {

fs::path PathOf(const std::string& utf8) { return IoPath(utf8); }

// Opens a new file for writing; fails rather than reuse an existing one.
std::FILE* CreateNew(const std::string& path) {
#ifdef _WIN32
  int fd = _wopen(PathOf(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
#else
  // Create-exclusive already refuses a link of that name; O_NOFOLLOW says
  // so once more. The mode is what the user's umask allows.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
#endif
  return f;
}

bool SyncToDisk(std::FILE* f) {
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return ::fsync(::fileno(f)) == 0;
#endif
}

// Makes the rename itself durable; best effort.
void SyncFolder([[maybe_unused]] const std::string& folder) {
#ifndef _WIN32
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
}

}  // namespace

bool StagedFile::Fail(const std::string& what) {
  error_ = what + ": " + std::strerror(errno);
  return false;
}

bool StagedFile::Open(const std::string& folder, const std::string& fileName) {
  Discard();
  error_.clear();
  folder_ = folder;
  finalPath_ = folder + kPathSep + fileName;
  // A name of its own: another process may be downloading the same file
  // into the same folder at this moment. What a crash leaves behind is swept
  // by the next export (RemoveStaleStagingFiles).
  errno = EEXIST;
  for (int attempt = 0; attempt < 5 && !file_ && errno == EEXIST; ++attempt) {
    tempPath_ = folder + kPathSep + StagingName(kDownloadStagingPrefix, fileName, kDownloadStagingSuffix);
    errno = 0;
    file_ = CreateNew(tempPath_);
  }
  if (!file_) {
    tempPath_.clear();
    return Fail("cannot create a file in " + folder);
  }
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferBytes);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
  return true;
}

bool StagedFile::Write(const char* data, std::size_t size) {
  if (!file_) return false;
  if (std::fwrite(data, 1, size, file_) != size) return Fail("cannot write " + tempPath_);
  size_ += size;
  return true;
}

std::string StagedFile::ReadBack(std::size_t maxBytes) {
  if (!file_ || std::fflush(file_) != 0) return {};
  // Read by name: the folder may be shared, so only the plain file is read,
  // never a link someone put in its place meanwhile.
  std::string out, refused;
  if (!ReadPlainFile(tempPath_, maxBytes, out, refused)) return {};
  return out;
}

bool StagedFile::Commit() {
  if (!file_) return false;
  const bool synced = SyncToDisk(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!synced || !closed) {
    Fail("cannot write " + tempPath_);
    Discard();
    return false;
  }
  std::error_code ec;
  fs::rename(PathOf(tempPath_), PathOf(finalPath_), ec);
  if (ec) {
    error_ = "cannot replace " + finalPath_ + ": " + ec.message();
    Discard();
    return false;
  }
  tempPath_.clear();
  SyncFolder(folder_);
  return true;
}

void StagedFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    RemoveStagingFile(tempPath_);
    tempPath_.clear();
  }
}

}  // namespace orvana
