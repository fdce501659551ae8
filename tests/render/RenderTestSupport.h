#pragma once
// Helpers of the rendering tests: page files written as UTF-16, templates in a folder, and
// rendering a template body against a data document.
#include "render/BRMicrocontent.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brontle::test {

inline constexpr const char* kTestNonce = "TESTNONCE0123456789abcd==";

// The text of a UTF-16LE file with byte-order mark, as UTF-8. Fails the test on anything else.
std::string ReadPageFile(const std::filesystem::path& path);

// Renders templateText (as the item template) against dataXml into a page file in folder and
// returns the page text; empty when no file was written.
std::string RenderTemplate(const std::filesystem::path& folder, const std::string& templateText,
                           const std::string& dataXml, bool removeUnsafeHtml = false,
                           const std::string& nonce = kTestNonce);

// Renders `<r xmlns:mc="...">body</r>` and returns what the renderer made of body: the page
// without the policy element put in front of it and without the root's own tags.
std::string RenderBody(const std::filesystem::path& folder, const std::string& body,
                       const std::string& dataXml, bool removeUnsafeHtml = false);

// The Classic style unpacked into folder, from the archive the build made.
void UnpackClassicStyle(const std::filesystem::path& folder);

// The styles the program ships, as View > Styles lists them; every page test runs over each.
inline const std::vector<std::string> kShippedStyles = {"Classic", "Compact", "High Contrast",
                                                        "Newspaper"};
// The build's styles folder (Styles/ of the application folder).
std::filesystem::path BuildStylesFolder();
// A style of the build unpacked into folder as the program does it: Classic first, the style
// over it.
void UnpackBuiltStyle(const std::filesystem::path& folder, const std::string& style);
// A test name made of a style's name (letters and digits only).
std::string StyleTestName(const std::string& style);

} // namespace brontle::test
