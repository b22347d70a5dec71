#pragma once
// Carries the recordings of one service answer through the export: PDF,
// INI file, shortcut, database row.
#include "app/app_context.h"
#include "formats/json_value.h"
#include "service/service_client.h"
#include "store/record_store.h"

namespace orvana {

// Every new recording (its torsoid not yet stored) gets its PDF downloaded,
// then its INI file and shortcut as configured, and last its database rows.
// Outcomes are reported in the event log only; one bad recording never stops
// the others.
void ExportRecordings(AppContext& app, RecordStore& store, ServiceClient& service, const CollectionPtr& recordings);

}  // namespace orvana
