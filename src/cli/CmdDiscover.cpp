// brontle discover FILE|URL [--base URL]
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "common/BRFeedDiscovery.h"
#include "common/BRIOUtils.h"
#include "common/BRStringUtils.h"
#include "common/BRUri.h"
#include "retrieval/BRFeedSniff.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/PRInternetAccess.h"
#include "settings/BROptions.h"

#include <filesystem>

namespace brontle::cli {

namespace {

constexpr const char* kUsage = "discover FILE|URL [--base URL]";

bool IsWebAddress(const std::string& text) {
    TBRUri uri(text);
    return SameTextIgnoreCase(uri.Protocol(), "http") ||
           SameTextIgnoreCase(uri.Protocol(), "https");
}

int RunDiscover(CliContext& context) {
    CliArgs args(context.words, {});
    if (args.positionals().size() != 1)
        throw CliError(std::string("usage: ") + kUsage);
    const std::string& source = args.positionals()[0];

    std::string markup;
    std::string pageAddress;
    if (IsWebAddress(source)) {
        THttpFeedResult result;
        long status =
            HttpGetFeed(source, "", "", "", "", false, result, HttpOptionsFromSettings(Options()));
        if (std::string failure = HttpStatusErrorMessage(status); !failure.empty())
            throw CliError(failure);
        markup = std::move(result.body);
        // Links are relative to where the page was found, after redirects.
        pageAddress = result.finalAddress.empty() ? source : result.finalAddress;
    } else {
        std::string path = source;
        if (TBRUri uri(source); SameTextIgnoreCase(uri.Protocol(), "file"))
            path = uri.LocalFileName();
        markup = ReadTextFile(path);
        pageAddress = PathToFileUrl(std::filesystem::absolute(path).lexically_normal().string());
    }
    if (args.has("base"))
        pageAddress = args.value("base");

    // Without a browser to show it, the page's own text stands in for its XML view: a feed's
    // source is what that view shows.
    std::vector<std::string> found = DiscoverFeeds(pageAddress, markup, markup, TextParsesAsFeed);
    // The view's text test knows a feed only by an RSS or Atom root after a declaration in the
    // view's own spelling. The page's bytes are at hand here, so any feed the parsers read (an
    // RDF file, one without a declaration) is its own feed too.
    if (found.empty() && TextParsesAsFeed(markup))
        found = {pageAddress, ""};
    for (std::size_t i = 0; i + 1 < found.size(); i += 2)
        context.out << OneLine(found[i]) << '\t' << OneLine(found[i + 1]) << '\n';
    return 0;
}

CliCommandRegistration registration("discover", kUsage, RunDiscover);

} // namespace

} // namespace brontle::cli
