#include "sync/recording_mapping.h"

#include <array>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace orvana {

namespace {

struct FieldPath {
  const char* member;
  const char* field;
};

// Where each key of the DB dictionary lives in the service's recording.
constexpr std::array<FieldPath, 17> kPaths = {{
    {"recording", "torso_id"},
    {"device", "type"},
    {"device", "serial"},
    {"device", "cycle"},
    {"device", "name"},
    {"recording", "program"},
    {"recording", "outcome"},
    {"recording", "start"},
    {"recording", "end"},
    {"recording", "duration"},
    {"recording", "base_id"},
    {"release_data", "process"},
    {"release_data", "release"},
    {"release_data", "user"},
    {"release_data", "timestamp"},
    {"release_data", "notes"},
    {"form_content", "dialog_functions"},
}};

}  // namespace

DictionaryPtr GetDbDictionary(AppContext& app, const JsonValue& recording) {
  DictionaryPtr dict = Dictionary::Create();
  std::string lastError;
  for (std::size_t i = 0; i < kPaths.size(); ++i) {
    try {
      JsonValue value = GetDictItem(recording, std::vector<std::string>{kPaths[i].member, kPaths[i].field});
      // Absent members are stored as empty text, which the JSON text of the
      // row can hold ("").
      if (value.IsEmpty()) value = JsonValue(std::string());
      dict->Add(kDbDictionaryKeys[i], std::move(value));
    } catch (const std::exception& e) {
      lastError = e.what();
    }
  }
  if (!lastError.empty()) app.WriteLog("Failure in getting DB dictionary, Error: " + lastError);
  return dict;
}

}  // namespace orvana
