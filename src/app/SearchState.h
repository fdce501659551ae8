#pragma once
// What the window keeps for its local search: the flag of the catalogue job that says whether the
// index answers. The recount job and the search commands each read the store through their own
// thread's connection, so nothing else is shared between them.
#include "app/MainWindowServices.h"
#include "store/BRSearch.h"

#include <memory>

namespace brontle {

class TMainWindowServices::TSearchState {
public:
    // The state in `slot`, made on first use (on the main thread, before any job that reads it).
    static TSearchState& in(std::unique_ptr<TSearchState>& slot) {
        if (!slot)
            slot = std::make_unique<TSearchState>();
        return *slot;
    }

    TSearchCatalogue catalogue;
};

} // namespace brontle
