// Fuzzes the markup clean-up of item bodies: whatever text a feed sends, what comes out must be
// self-contained (MarkupBalance.h), before and after the unsafe-markup filter.
#include "../tests/render/MarkupBalance.h"
#include "render/BRHtmlCleanup.h"
#include "render/BRHtmlFragment.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace brontle;

namespace {

void Require(const std::string& markup, const char* stage) {
    const std::string problem = test::MarkupProblem(markup);
    if (problem.empty())
        return;
    std::fprintf(stderr, "%s: %s\n%s\n", stage, problem.c_str(), markup.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string out = WellFormedHtmlFragment(html);
    Require(out, "fragment");
    Require(StripUnsafeHtml(out), "filtered fragment");
    return 0;
}
