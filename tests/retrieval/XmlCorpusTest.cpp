// Every document of the feedparser corpus loads or fails with ECreateXmlDocumentError; none
// crashes, hangs or raises anything else.
#include "retrieval/BRXmlDocument.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

TEST(XmlCorpusTest, FeedparserCorpusLoadsOrFailsCleanly) {
    BRONTLE_NEED_CORPUS("feedparser");
    const auto root = test::CorporaPath("feedparser");
    size_t files = 0, loaded = 0, refused = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string bytes = test::ReadFile(entry.path());
        try {
            TBRXmlDocument doc = TBRXmlDocument::FromText(bytes);
            ASSERT_TRUE(doc.DocumentElement()) << entry.path();
            // Queries over whatever came out must work too.
            doc.SelectNodes("//*");
            doc.SelectSingleNode("/*/*[1]");
            doc.DocumentElement().Text();
            ++loaded;
        } catch (const ECreateXmlDocumentError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Problem parsing XML: ", 0), 0u);
            ++refused;
        }
    }
    EXPECT_GT(files, 2000u);
    // A liberal reader loads nearly everything of this corpus (the odd non-XML file aside).
    EXPECT_GT(loaded, files * 95 / 100) << loaded << " of " << files << " loaded";
    std::cout << files << " files: " << loaded << " loaded, " << refused << " refused\n";
}

} // namespace
} // namespace brontle
