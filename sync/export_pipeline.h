#pragma once
// Carries the recordings of one service answer through the export: PDF,
// INI file, shortcut, database row.
#include "app/app_context.h"
#include "formats/json_value.h"
#include "service/service_client.h"
#include "store/record_store.h"
#include "sync/request_outcome.h"

namespace orvana {

// Every new recording (its torsoid not yet stored) gets its PDF downloaded,
// then its INI file and shortcut as configured, and last its database rows.
// Each outcome is logged; one bad recording never stops the others. The
// result counts the recordings stored and held back, and names the first
// stop met (kind None when every new recording went through).
RequestOutcome ExportRecordings(AppContext& app, RecordStore& store, ServiceClient& service, const CollectionPtr& recordings);

}  // namespace orvana
