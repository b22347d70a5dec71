#pragma once
#include <string>

namespace orvana::bench {

// A ticker answer of `recordings` recordings (about 2 KB each) with notes,
// umlauts (raw and escaped), nulls, numbers and user fields.
std::string TickerAnswer(int recordings);

}  // namespace orvana::bench
