/*
 * Holds the page scheme in one atomic created on first use, so rendering threads may read it while
 * another thread sets it.
 */
#include "render/BRColorScheme.h"

#include <atomic>

namespace brontle {

namespace {

std::atomic<TBRColorScheme>& CurrentScheme() {
    static std::atomic<TBRColorScheme> scheme{TBRColorScheme::Unmarked};
    return scheme;
}

} // namespace

std::string_view ColorSchemeName(TBRColorScheme scheme) {
    switch (scheme) {
    case TBRColorScheme::Light:
        return "light";
    case TBRColorScheme::Dark:
        return "dark";
    case TBRColorScheme::Unmarked:
        break;
    }
    // Unmarked, and any value outside the enum, gives an empty view.
    return {};
}

void SetPageColorScheme(TBRColorScheme scheme) {
    CurrentScheme().store(scheme);
}

TBRColorScheme PageColorScheme() {
    return CurrentScheme().load();
}

} // namespace brontle
