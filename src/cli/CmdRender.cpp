// brontle render ID... --out FILE
//
// Builds the reading pane's page for the items with the current style, as a display of the
// program does: into a page file of the temporary folder, beside the unpacked style whose files
// the page refers to. The page is then copied to FILE, and the page file's path is printed (open
// that one to see the page with its style).
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "common/BRIOUtils.h"
#include "render/BRPageBuilder.h"
#include "store/BRDatabaseFile.h"
#include "store/BRItemOps.h"
#include "store/BRSchema.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace brontle::cli {
namespace {

namespace fs = std::filesystem;

// The page is copied through a temporary file beside the target, so that a failed copy leaves
// an existing FILE as it was.
void CopyPage(const std::string& page, const std::string& target) {
    std::error_code error;
    if (fs::equivalent(page, target, error))
        return;
    const fs::path folder = fs::absolute(target).parent_path();
    const std::string temporary = TempFileName(folder.string());
    try {
        WriteTextFile(temporary, ReadTextFile(page));
        fs::rename(temporary, target);
    } catch (const std::exception& e) {
        fs::remove(temporary, error);
        throw CliError("Cannot write " + target + ": " + e.what());
    }
}

int RunRender(CliContext& context) {
    CliArgs args(context.words, {"repair"});
    constexpr const char* kUsage = "usage: render ID... --out FILE";
    const auto& words = args.positionals();
    const std::string out = args.value("out");
    if (words.empty() || out.empty())
        throw CliError(kUsage);
    std::vector<int> ids;
    for (const std::string& word : words) {
        long long id = ParseId(word);
        if (id > INT32_MAX)
            throw CliError("no item with id " + word);
        ids.push_back(static_cast<int>(id));
    }
    const fs::path outFolder = fs::absolute(out).parent_path();
    std::error_code error;
    if (!fs::is_directory(outFolder, error))
        throw CliError("Cannot write " + out + ": no folder " + outFolder.string());

    OpenStore(args);
    auto missing = MissingItemIds(ids);
    if (!missing.empty())
        throw CliError("no item with id " + std::to_string(missing.front()));

    const TBRPageSettings settings = PageSettingsFromOptions();
    TBRPageBuilder builder;
    std::string problem;
    builder.SetErrorReporter([&](const std::string& message) {
        if (problem.empty())
            problem = message;
    });
    // A base style that cannot be unpacked would only give a page saying a template is missing.
    try {
        builder.Styles().Ensure(settings.currentStyle);
    } catch (const std::runtime_error& e) {
        throw CliError(std::string("Cannot unpack the style: ") + e.what());
    }
    auto page = builder.DisplayItems(ids, settings, SharedConnection());
    if (!page || !page->written)
        throw CliError("The style's template made an empty page: nothing was written");
    CopyPage(page->pageFile, out);
    if (!problem.empty())
        context.err << "warning: " << problem << "\n";
    context.out << page->pageFile << "\n";
    return 0;
}

CliCommandRegistration renderCommand("render", "render ID... --out FILE [--repair]", RunRender);

} // namespace
} // namespace brontle::cli
