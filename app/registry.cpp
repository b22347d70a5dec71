// Registry and settings-store access of the program, over the OS layer.
#include <limits>

#include "app/core_api.h"
#include "app/whole_number.h"

namespace orvana {

// Any exception from the OS layer counts as no value, so the readers below fall back to "" or 0.
RegValue RegReadValue(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name) {
  try {
    return app.os.RegRead(root, subkey, name);
  } catch (...) {
    return std::monostate{};
  }
}

std::string RegReadText(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name) {
  const RegValue v = RegReadValue(app, root, subkey, name);
  if (const auto* text = std::get_if<std::string>(&v)) return *text;
  // A DWORD is shown signed, so 0xFFFFFFFF reads as "-1".
  if (const auto* number = std::get_if<uint32_t>(&v)) return std::to_string(static_cast<int32_t>(*number));
  return "";
}

int32_t RegReadNumber(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name) {
  const RegValue v = RegReadValue(app, root, subkey, name);
  if (const auto* number = std::get_if<uint32_t>(&v)) return static_cast<int32_t>(*number);
  if (const auto* text = std::get_if<std::string>(&v)) {
    // Text is parsed as a whole number within int32; text that does not parse, a missing value and
    // any other type give 0.
    auto n = ToWholeNumber(*text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return n ? static_cast<int32_t>(*n) : 0;
  }
  return 0;
}

int32_t RegWriteValue(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name,
                      const std::string& text) {
  try {
    return app.os.RegWriteText(root, subkey, name, text);
  } catch (...) {
    // -1 on an exception; otherwise the OS layer's own result is passed through.
    return -1;
  }
}

int32_t RegWriteDwordValue(AppContext& app, RegRoot root, const std::string& subkey, const std::string& name,
                           uint32_t value) {
  try {
    return app.os.RegWriteDword(root, subkey, name, value);
  } catch (...) {
    return -1;
  }
}

std::string GetSpecialFolderPath(AppContext& app, int csidl, bool create) {
  try {
    // An exception gives "", as if no folder were known.
    return app.os.SpecialFolderPath(csidl, create);
  } catch (...) {
    return "";
  }
}

std::string GetSetting(AppContext& app, const std::string& key, const std::string& defaultValue) {
  try {
    return app.os.GetSetting(kAppTitle, kSettingsSection, key, defaultValue);
  } catch (...) {
    // A failing store answers as if the key were unset.
    return defaultValue;
  }
}

void SaveSetting(AppContext& app, const std::string& key, const std::string& value) {
  // A failed save is dropped without notice.
  try {
    app.os.SaveSetting(kAppTitle, kSettingsSection, key, value);
  } catch (...) {
  }
}

// False when the version cannot be read; majors 1 to 5 and 6.0 are below Win7, while 6.1 and any
// later major pass, e.g. 6.1 and 10.0 both give true.
bool IsWin7OrAbove(AppContext& app) {
  OsVersion v;
  try {
    v = app.os.GetOsVersion();
  } catch (...) {
    return false;
  }
  if (!v.ok) return false;
  if (v.major >= 1 && v.major <= 5) return false;
  if (v.major == 6) return v.minor != 0;
  return true;
}

}  // namespace orvana
