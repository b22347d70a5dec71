/*
 * Fills the four service address strings of RuntimeConfig from the settings store by walking a
 * table of member pointers and keys. The "debug" setting is read first and decides, for all four,
 * between the "_debug" keys and the plain keys with built-in defaults. Each read sits in its own
 * try, so a failure leaves that field as it was.
 */
#include "app/service_addresses.h"

#include <limits>

#include "app/core_api.h"
#include "app/whole_number.h"

namespace orvana {
namespace {

struct AddressKey {
  std::string RuntimeConfig::*member;
  const char* key;
  const char* startupPath;
  const char* refreshPath;
};

const AddressKey kAddresses[] = {
    {&RuntimeConfig::tickerUrl, "request_data_url0", "/webservice/api/v1/ticker",
     "/webservice/api/v1/recordings/ticker"},
    {&RuntimeConfig::weekTickerUrl, "request_data_url1", "/webservice/api/v1/ticker/week",
     "/webservice/api/v1/recordings/ticker/week"},
    {&RuntimeConfig::timespanUrl, "request_data_url2", "/webservice/api/v1/unknown..",
     "/webservice/api/v1/recordings/timespan"},
    {&RuntimeConfig::pdfDownloadUrl, "request_download_url", "/webservice/download/pdf",
     "/webservice/download/pdf"},
};

}  // namespace

void ReadServiceAddresses(AppContext& app, AddressDefaults defaults) {
  try {
    const auto debug = ToWholeNumber(GetSetting(app, "debug", "0"), std::numeric_limits<int16_t>::min(),
                                     std::numeric_limits<int16_t>::max());
    // A non-numeric "debug" counts as 0; any other number, e.g. 2, turns the debug addresses on.
    app.cfg.debugAddresses = debug.value_or(0) != 0;
  } catch (...) {
  }
  for (const AddressKey& a : kAddresses) {
    try {
      if (app.cfg.debugAddresses) {
        app.cfg.*a.member = GetSetting(app, std::string(a.key) + "_debug", "");
      } else {
        const char* path = defaults == AddressDefaults::Startup ? a.startupPath : a.refreshPath;
        app.cfg.*a.member = GetSetting(app, a.key, std::string(kDefaultServiceBase) + path);
      }
    } catch (...) {
    }
  }
}

}  // namespace orvana
