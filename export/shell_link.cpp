#include "export/shell_link.h"

#include <cstdint>
#include <filesystem>

#include "app/folders.h"
#include "export/file_names.h"
#include "formats/codepage.h"

namespace orvana {

namespace {

// Header flags.
constexpr uint32_t kHasLinkInfo = 0x00000002;
constexpr uint32_t kHasRelativePath = 0x00000008;
constexpr uint32_t kIsUnicode = 0x00000080;
// Link information flags.
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kCommonNetworkRelativeLink = 0x2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kShowNormal = 1;
// The link information header with the two Unicode offsets.
constexpr uint32_t kLinkInfoHeaderSize = 0x24;
constexpr uint32_t kShellLinkHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 in its stored byte order.
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

void PutZeros(std::string& out, std::size_t n) { out.append(n, '\0'); }

std::u16string ToUtf16(const std::string& utf8) {
  return PathFromUtf8(utf8).u16string();
}

void PutUtf16(std::string& out, const std::u16string& text, bool terminate) {
  for (char16_t c : text) PutU16(out, c);
  if (terminate) PutU16(out, 0);
}

void PutAnsiZ(std::string& out, const std::string& utf8) {
  out += Utf8ToCp1252(utf8);
  out.push_back('\0');
}

std::string Header(uint32_t flags) {
  std::string h;
  PutU32(h, kShellLinkHeaderSize);
  h.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
  PutU32(h, flags);
  PutU32(h, 0);       // file attributes of the target: not known here
  PutZeros(h, 3 * 8); // creation, access and write times
  PutU32(h, 0);       // file size
  PutU32(h, 0);       // icon index
  PutU32(h, kShowNormal);
  PutU16(h, 0);       // hot key
  PutZeros(h, 2 + 4 + 4);
  return h;
}

struct LinkInfoParts {
  uint32_t flags = 0;
  std::string volumeId;    // with VolumeIdAndLocalBasePath
  std::string network;     // with CommonNetworkRelativeLink
  std::string basePath;    // local base path, or the path below the share
};

std::string VolumeId() {
  std::string v;
  PutU32(v, 0x11);       // size: the fields and an empty label
  PutU32(v, kDriveFixed);
  PutU32(v, 0);          // drive serial number
  PutU32(v, 0x10);       // label offset
  v.push_back('\0');
  return v;
}

std::string NetworkLink(const std::string& share) {
  constexpr uint32_t kNetNameOffset = 0x1C;  // past the two Unicode offsets
  std::string ansi;
  PutAnsiZ(ansi, share);
  std::string wide;
  PutUtf16(wide, ToUtf16(share), true);
  std::string n;
  PutU32(n, static_cast<uint32_t>(kNetNameOffset + ansi.size() + wide.size()));
  PutU32(n, 0);  // no device name, no provider type
  PutU32(n, kNetNameOffset);
  PutU32(n, 0);
  PutU32(n, 0);
  PutU32(n, static_cast<uint32_t>(kNetNameOffset + ansi.size()));
  PutU32(n, 0);
  return n + ansi + wide;
}

// \\server\share\rest splits into the share and the rest; "" when the
// target is no network path.
bool SplitUnc(const std::string& path, std::string& share, std::string& rest) {
  if (path.size() < 5 || path[0] != '\\' || path[1] != '\\') return false;
  const std::size_t server = path.find('\\', 2);
  if (server == std::string::npos || server == 2) return false;
  const std::size_t shareEnd = path.find('\\', server + 1);
  if (shareEnd == std::string::npos || shareEnd == server + 1) return false;
  share = path.substr(0, shareEnd);
  rest = path.substr(shareEnd + 1);
  return true;
}

LinkInfoParts Parts(const std::string& target) {
  LinkInfoParts p;
  std::string share;
  std::string rest;
  if (SplitUnc(target, share, rest)) {
    p.flags = kCommonNetworkRelativeLink;
    p.network = NetworkLink(share);
    p.basePath = rest;
  } else {
    p.flags = kVolumeIdAndLocalBasePath;
    p.volumeId = VolumeId();
    p.basePath = target;
  }
  return p;
}

std::string LinkInfo(const std::string& target) {
  const LinkInfoParts p = Parts(target);
  const bool local = p.flags == kVolumeIdAndLocalBasePath;
  // Local: VolumeID, LocalBasePath, empty suffix. Network: the network link,
  // and the rest of the path as the common path suffix.
  std::string body;
  const uint32_t volumeOffset = local ? kLinkInfoHeaderSize : 0;
  const uint32_t networkOffset = local ? 0 : kLinkInfoHeaderSize;
  body += local ? p.volumeId : p.network;
  const uint32_t baseOffset = local ? kLinkInfoHeaderSize + static_cast<uint32_t>(body.size()) : 0;
  if (local) PutAnsiZ(body, p.basePath);
  const uint32_t suffixOffset = kLinkInfoHeaderSize + static_cast<uint32_t>(body.size());
  PutAnsiZ(body, local ? std::string() : p.basePath);
  const uint32_t baseOffsetW = local ? kLinkInfoHeaderSize + static_cast<uint32_t>(body.size()) : 0;
  if (local) PutUtf16(body, ToUtf16(p.basePath), true);
  const uint32_t suffixOffsetW = kLinkInfoHeaderSize + static_cast<uint32_t>(body.size());
  PutUtf16(body, local ? std::u16string() : ToUtf16(p.basePath), true);

  std::string info;
  PutU32(info, kLinkInfoHeaderSize + static_cast<uint32_t>(body.size()));
  PutU32(info, kLinkInfoHeaderSize);
  PutU32(info, p.flags);
  PutU32(info, volumeOffset);
  PutU32(info, baseOffset);
  PutU32(info, networkOffset);
  PutU32(info, suffixOffset);
  PutU32(info, baseOffsetW);
  PutU32(info, suffixOffsetW);
  return info + body;
}

std::string RelativePath(const std::string& target, const std::string& linkFolder) {
  if (linkFolder.empty()) return target;
  namespace fs = std::filesystem;
  const fs::path t = PathFromUtf8(target).lexically_normal();
  const fs::path base = PathFromUtf8(linkFolder).lexically_normal();
  const fs::path rel = t.lexically_relative(base);
  if (rel.empty()) return target;
  const std::u8string text = rel.u8string();
  std::string out(text.begin(), text.end());
  if (!out.starts_with("..")) out = std::string(".") + kPathSepStr + out;
  return out;
}

std::string StringData(const std::string& text) {
  const std::u16string wide = ToUtf16(text);
  std::string s;
  PutU16(s, static_cast<uint32_t>(wide.size()));
  PutUtf16(s, wide, false);
  return s;
}

}  // namespace

std::string BuildShellLink(const std::string& targetPath, const std::string& linkFolder) {
  std::string out = Header(kHasLinkInfo | kHasRelativePath | kIsUnicode);
  out += LinkInfo(targetPath);
  out += StringData(RelativePath(targetPath, linkFolder));
  PutU32(out, 0);  // terminal block: no extra data
  return out;
}

}  // namespace orvana
