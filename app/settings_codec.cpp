// The scrambled form of the stored login values.
#include "app/core_api.h"
#include "app/scrambler.h"

namespace orvana {
namespace {

constexpr const char* kDefaultScrambleKey = "qzv_lorintex";

// An installation may set its own key; the program never writes it.
std::string ScrambleKey(AppContext& app) {
  std::string key = GetSetting(app, "scramble_key", kDefaultScrambleKey);
  return key.empty() ? std::string(kDefaultScrambleKey) : key;
}

}  // namespace

std::string DecodeSetting(AppContext& app, const std::string& stored) {
  LoginScrambler code;
  try {
    code.SetKey(ScrambleKey(app));
    code.Text(stored);
    code.GatherFromPrintable();
    code.XorWithKeystream();
  } catch (...) {
  }
  try {
    return code.Text();
  } catch (...) {
    return "";
  }
}

std::string EncodeSetting(AppContext& app, const std::string& plain) {
  LoginScrambler code;
  try {
    code.SetKey(ScrambleKey(app));
    code.Text(plain);
    code.XorWithKeystream();
    code.SpreadToPrintable();
  } catch (...) {
  }
  try {
    return code.Text();
  } catch (...) {
    return "";
  }
}

}  // namespace orvana
