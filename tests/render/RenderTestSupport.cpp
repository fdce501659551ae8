/*
 * Turns rendering into text that tests can compare. RenderTemplate writes a template as item.html
 * in a folder, renders a data document through TMicrocontent into page.html, and reads the page
 * back with ReadPageFile, which converts its UTF-16LE text to UTF-8. RenderBody wraps a body in a
 * root element declaring the template namespace, then strips the policy element and the root's
 * tags from the result. The style helpers unpack build archives into a folder and turn style names
 * into test names.
 */
#include "RenderTestSupport.h"

#include "common/BRArchive.h"
#include "render/BRContentSecurity.h"
#include "render/BRStyles.h"
#include "retrieval/BRXmlDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>

namespace brontle::test {

// Each two-byte little-endian unit after the mark becomes one code point, written as 1 to 4 UTF-8
// bytes. The loop stops before a lone trailing byte. The EXPECT checks do not stop the test, so a
// file without the mark is still decoded from offset 2.
std::string ReadPageFile(const std::filesystem::path& path) {
    const std::string bytes = ReadFile(path);
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << "no UTF-16LE byte-order mark";
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        unsigned unit =
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        unsigned cp = unit;
        // A high surrogate followed by at least two more bytes is joined with the next unit: D83D
        // then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the second unit.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const unsigned low = static_cast<unsigned char>(bytes[i + 2]) |
                                 static_cast<unsigned char>(bytes[i + 3]) << 8;
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string RenderTemplate(const std::filesystem::path& folder, const std::string& templateText,
                           const std::string& dataXml, bool removeUnsafeHtml,
                           const std::string& nonce) {
    WriteFile(folder / "item.html", templateText);
    const std::filesystem::path page = folder / "page.html";
    // Removing the previous page first means the exists check below cannot mistake an earlier
    // call's page for a render that wrote nothing.
    std::filesystem::remove(page);
    TMicrocontent renderer(TBRXmlDocument::FromText(dataXml),
                           {removeUnsafeHtml, folder.string(), nonce});
    renderer.Render(page.string(), PageKindItem);
    if (!std::filesystem::exists(page))
        return "";
    return ReadPageFile(page);
}

std::string RenderBody(const std::filesystem::path& folder, const std::string& body,
                       const std::string& dataXml, bool removeUnsafeHtml) {
    const std::string open = "<r xmlns:mc=\"" + std::string(kTemplateNamespace) + "\">";
    const std::string page =
        RenderTemplate(folder, open + body + "</r>", dataXml, removeUnsafeHtml);
    // RenderBody always uses the default kTestNonce, so the page must begin with that nonce's
    // policy element followed by the root's opening tag exactly as given. The 4 is the length of
    // "</r>": prefix + "<b/>" + "</r>" returns "<b/>". On a mismatch the test fails, but the whole
    // page is still returned.
    const std::string prefix = ContentSecurityMetaElement(kTestNonce) + open;
    if (page.rfind(prefix, 0) != 0 || page.size() < prefix.size() + 4 ||
        page.substr(page.size() - 4) != "</r>") {
        ADD_FAILURE() << "unexpected page: " << page;
        return page;
    }
    return page.substr(prefix.size(), page.size() - prefix.size() - 4);
}

void UnpackClassicStyle(const std::filesystem::path& folder) {
    const std::filesystem::path archive =
        std::filesystem::path(BRONTLE_BUILD_APP_DIR) / "Styles" / "Classic.srs";
    // ASSERT_TRUE returns from this void function, so extraction is never attempted for a missing
    // archive.
    ASSERT_TRUE(std::filesystem::exists(archive)) << archive;
    ExtractArchive(archive.string(), folder.string());
}

std::filesystem::path BuildStylesFolder() {
    return std::filesystem::path(BRONTLE_BUILD_APP_DIR) / "Styles";
}

void UnpackBuiltStyle(const std::filesystem::path& folder, const std::string& style) {
    TBRStyleFolder styles(BuildStylesFolder().string() + "/", folder.string() + "/");
    std::string problem;
    // Apply returns the name of the style it applied. The callback keeps the last reported
    // problem, which is printed when that name differs from the one asked for.
    EXPECT_EQ(styles.Apply(style, [&](const std::string& message) { problem = message; }), style)
        << problem;
}

// For example, "High Contrast" becomes "HighContrast".
std::string StyleTestName(const std::string& style) {
    std::string name;
    for (char c : style)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

} // namespace brontle::test
