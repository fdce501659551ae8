// `brontle import-v1 FOLDER`: the import of the earlier major version's data folder, without a
// window. Prints "<n> nodes, <n> items and <n> comments imported" (and how many nodes an earlier
// run had brought over already); each file it could not read is named on standard error. Like the
// window's import it marks the import as done, so the window does not offer it again, and keeps
// the default subscription list from being added on top.
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "import/Import.h"
#include "settings/BROptions.h"

#include <ostream>

namespace brontle::cli {
namespace {

std::string Counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int RunImportV1(CliContext& context) {
    CliArgs args(context.words, {"repair"});
    if (args.positionals().size() != 1)
        throw CliError("usage: import-v1 FOLDER");
    std::string folder = args.positionals()[0];
    if (!folder.ends_with('/'))
        folder += '/';
    OpenStore(args);
    TImportThread import(folder, Options());
    const TImportReport report = import.Execute();
    for (const std::string& line : report.failures)
        context.err << OneLine(line) << '\n';
    if (!report.fatal.empty())
        throw CliError(OneLine(report.fatal));
    Options().SetImportDone(true);
    Options().SetDefaultOpmlImported(true);
    context.out << Counted(report.nodesAdded, "node", "nodes") << ", "
                << Counted(report.items, "item", "items") << " and "
                << Counted(report.comments, "comment", "comments") << " imported";
    if (report.nodesAlreadyImported > 0)
        context.out << ", " << report.nodesAlreadyImported << " already there";
    context.out << '\n';
    return 0;
}

const CliCommandRegistration kImportV1("import-v1", "import-v1 FOLDER [--repair]", RunImportV1);

} // namespace
} // namespace brontle::cli
