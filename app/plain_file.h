#pragma once
// The data folder is shared by every user of the workstation (on Windows
// every member of Users may write there), so any of them may have put
// something else under one of the program's fixed file names: a link to
// another user's file, a FIFO that blocks the open, a device, a hard link
// to a file elsewhere. These calls open only a plain file with one link,
// never follow a link, and say what they found instead.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvana {

// What stands at `path` when it is not a plain file of one link, in words
// for the log ("a symbolic link", "a FIFO", "a device", "a folder", "a file
// with 2 hard links", "a junction", "a reparse point"); "" when it is one,
// or when nothing is there.
std::string WhatIsNotPlain(const std::string& path);

#ifdef _WIN32
// CreateFileW that never follows a reparse point (symbolic link, junction)
// and keeps a handle only to a plain disk file with one link. Returns the
// handle or nullptr; `refused` names what stood there ("" when the open
// itself failed: GetLastError() tells why).
void* OpenPlainFile(const std::string& path, unsigned long access, unsigned long share,
                    unsigned long disposition, std::string& refused);
#else
// open(2) with O_NOFOLLOW, O_NONBLOCK (a FIFO must not block) and
// O_CLOEXEC, kept only for a regular file with one link; the descriptor is
// switched back to blocking. Returns the descriptor or -1; `refused` names
// what stood there ("" when the open itself failed: errno tells why).
// `mode` is the mode of a file it creates, less the umask.
int OpenPlainFile(const std::string& path, int flags, unsigned mode, std::string& refused);
#endif

// Reads at most maxBytes of the plain file at `path` into `out` (opened as
// above). False when it could not be read; `refused` then names what stood
// there, or is "" when the open or the read failed for another reason.
bool ReadPlainFile(const std::string& path, std::size_t maxBytes, std::string& out, std::string& refused);

// The first `headBytes` and the last `tailBytes` of the plain file at `path`
// (opened as above) and its size, for judging a large file by its ends
// without reading it all. False as ReadPlainFile.
bool ReadPlainFileEnds(const std::string& path, std::size_t headBytes, std::size_t tailBytes, std::string& head,
                       std::string& tail, std::uintmax_t& size, std::string& refused);

// The log line for a refused file: "Refused to open <path>: it is <what>".
std::string RefusedToOpen(const std::string& path, const std::string& what);

}  // namespace orvana
