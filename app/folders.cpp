/*
 * Turns UTF-8 paths into absolute, normalised forms without trailing separators, finds the folder
 * a path stands in, and creates a chain of folders parent first. Each function catches errors and
 * exceptions itself and answers with an empty string, false or Failed instead of throwing.
 */
#include "app/folders.h"
#include "app/native_path.h"

#include <filesystem>
#include <system_error>

namespace orvana {
namespace fs = std::filesystem;
namespace {

// Drops trailing separators, keeping a root ("/", "C:\") intact.
fs::path WithoutTrailingSeparator(fs::path p) {
  while (!p.empty() && !p.has_filename() && p != p.root_path()) p = p.parent_path();
  return p;
}

std::string FailureText(const std::error_code& ec) {
  return std::to_string(ec.value()) + " CreateFolder " + ec.message();
}

}  // namespace

std::string GetAbsolutePath(const std::string& path) {
  if (path.empty()) return "";
  try {
    std::error_code ec;
    fs::path abs = fs::absolute(NativePath(path), ec);
    if (ec) return "";
    return Utf8Path(WithoutTrailingSeparator(abs.lexically_normal()));
  } catch (...) {
    return "";
  }
}

std::string GetFolderOfPath(const std::string& path) {
  if (path.empty()) return "";
  try {
    std::error_code ec;
    const fs::file_status st = fs::status(IoPath(path), ec);
    if (ec || !fs::exists(st)) return "";
    const std::string abs = GetAbsolutePath(path);
    if (abs.empty()) return "";
    if (fs::is_directory(st)) return abs;
    // For a file the absolute path's parent is taken, so "/srv/a/report.pdf" gives "/srv/a".
    return Utf8Path(WithoutTrailingSeparator(NativePath(abs).parent_path()));
  } catch (...) {
    return "";
  }
}

bool FolderExists(const std::string& path) {
  try {
    const std::string folder = GetFolderOfPath(path);
    std::error_code ec;
    return !folder.empty() && fs::is_directory(IoPath(folder), ec);
  } catch (...) {
    return false;
  }
}

std::string FolderNotFoundMessage(const std::string& path) { return "Ordner: " + path + " nicht gefunden!"; }

FolderCreation CreateFolderRecursive(const std::string& path, std::string* error) {
  auto fail = [error](std::error_code ec) {
    if (error) *error = FailureText(ec);
    return FolderCreation::Failed;
  };
  try {
    const fs::path p = WithoutTrailingSeparator(NativePath(path));
    const fs::path io = IoPath(Utf8Path(p));
    std::error_code ec;
    if (!p.empty() && fs::is_directory(io, ec)) return FolderCreation::Existed;
    const fs::path parent = p.parent_path();
    // A root or a bare name has no parent to create under, which ends the recursion with a
    // failure.
    if (parent.empty() || parent == p) return fail(std::make_error_code(std::errc::no_such_file_or_directory));
    // The parent's own result is not checked: if it is still missing, create_directory below fails
    // and its error is the one reported.
    CreateFolderRecursive(Utf8Path(parent));
    ec.clear();
    // create_directory returns false without an error when something already stands under the
    // name; only when that is not a folder is it reported as file_exists.
    if (!fs::create_directory(io, ec) && !ec && !fs::is_directory(io, ec))
      ec = std::make_error_code(std::errc::file_exists);
    if (ec) return fail(ec);
    return FolderCreation::Created;
  } catch (const std::exception&) {
    return fail(std::make_error_code(std::errc::io_error));
  }
}

}  // namespace orvana
