// The browser extension's own discovery script, run by node over stand-in pages
// (js/discovery_test.js): it must find what the reader's discovery finds.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

TEST(ExtensionDiscovery, FindsJsonFeeds) {
    const std::filesystem::path node = "/usr/bin/node";
    if (!std::filesystem::exists(node))
        GTEST_SKIP() << "node is not installed";
    const std::filesystem::path source = BRONTLE_SOURCE_DIR;
    const test::CommandResult result = test::RunProgram(
        node.string(), {(source / "tests/browserhost/js/discovery_test.js").string(),
                        (source / "browser/extension").string()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

} // namespace
} // namespace brontle
