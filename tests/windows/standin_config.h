#pragma once
// A complete configuration for the stand-in service on loopback
// (ORVANA_STANDIN_URL), written where the program reads it.
#include <filesystem>
#include <string>

#include "app/app_context.h"

namespace orvana::wintest {

std::string StandinUrl();
inline constexpr const char* kStandinUser = "demo";
inline constexpr const char* kStandinPassword = "demo";
inline constexpr const char* kStandinApiKey = "demo-api-key";

// Records and link folder, both export switches on, the login, the service
// addresses and the request interval (seconds, as stored).
void WriteStandinConfiguration(AppContext& app, const std::filesystem::path& records,
                               const std::filesystem::path& links, const std::string& interval);
// The same for another service below `base`.
void WriteServiceConfiguration(AppContext& app, const std::string& base, const std::filesystem::path& records,
                               const std::filesystem::path& links, const std::string& interval);

int CountFiles(const std::filesystem::path& dir, const std::string& ext);

}  // namespace orvana::wintest
