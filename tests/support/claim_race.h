#pragma once
// Several machines taking one folder's claim at the same moment: each on a
// thread of its own, all let go together, as the claim tests of both
// systems race them. The gate is a plain mutex and condition: std::barrier's
// atomic waits can miss a wake-up with MinGW's runtime and hang under Wine.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/workstation_claim.h"

namespace orvana::test {

// Machine i is named "PC<i>" and takes the claim with mine("PC<i>"); the
// indices of those that hold it afterwards.
inline std::vector<int> TakeTheClaimAtOnce(const std::string& folder, int machines,
                                           const std::function<ClaimMarker(const std::string&)>& mine,
                                           const DateTime& nowUtc) {
  std::mutex gate;
  std::condition_variable allThere;
  int arrived = 0;
  std::vector<int> held(static_cast<std::size_t>(machines), 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < machines; ++i)
    threads.emplace_back([&, i] {
      WorkstationClaim claim;
      const ClaimMarker marker = mine("PC" + std::to_string(i));
      {
        std::unique_lock<std::mutex> lock(gate);
        if (++arrived == machines) allThere.notify_all();
        else allThere.wait(lock, [&] { return arrived == machines; });
      }
      held[static_cast<std::size_t>(i)] =
          claim.Take({folder}, ExportingWorkstation::Auto, marker, nowUtc).kind == ClaimOutcome::Held;
    });
  for (auto& t : threads) t.join();
  std::vector<int> holders;
  for (int i = 0; i < machines; ++i)
    if (held[static_cast<std::size_t>(i)]) holders.push_back(i);
  return holders;
}

}  // namespace orvana::test
