// brontle sync add | run | status | subscribe | unsubscribe
//
// Synchronisation with a Tiny Tiny RSS server or a Google Reader API server (FreshRSS, Miniflux,
// Inoreader...), through the same core steps as the window. Output
// lines (scripts rely on them):
//     add          <account folder id>\t<title>
//     run          <title>: <n> feeds, <n> new items, <n> states sent, <n> states received
//     status       <account folder id>\t<title>\t<server>\t<user>\t<queued>\t<last sync>\t<error>
//     subscribe    <feed id>
// The password is read from a file and never printed; faults go to standard error with a
// non-zero exit and change nothing in the store.
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "retrieval/BRHttpClient.h"
#include "store/BRDatabase.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"
#include "sync/BRTtrssClient.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace brontle::cli {
namespace {

constexpr const char* kUsage = "sync add [--type ttrss|greader] --url URL --user NAME "
                               "--password-file FILE [--title T]\n"
                               "  sync run [ACCOUNT]\n"
                               "  sync status\n"
                               "  sync subscribe ACCOUNT URL [--folder ID]\n"
                               "  sync unsubscribe FEED";

// The first line of the file: a password file written by an editor ends with a line break.
std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CliError("cannot read the password file: " + path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string DateText(double dayCount) {
    if (dayCount <= 0)
        return "never";
    // Day counts from 30 December 1899, local time.
    const double unixSeconds = std::round((dayCount - 25569.0) * 86400.0);
    std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

TSyncOptions CliSyncOptions() {
    TSyncOptions options;
    options.http = DefaultSyncHttpSettings();
    return options;
}

TSyncAccount AccountNamed(const std::string& name) {
    auto account = FindSyncAccount(name);
    if (!account)
        throw CliError("no sync account " + name + " (see brontle sync status)");
    return *account;
}

int Add(const CliArgs& args, CliContext& context) {
    for (const char* required : {"url", "user", "password-file"})
        if (!args.has(required))
            throw CliError(std::string("sync add needs --") + required);
    const std::string typeName = args.has("type") ? args.value("type") : "ttrss";
    const auto kind = SyncKindOfName(typeName);
    if (!kind)
        throw CliError("unknown sync --type " + typeName + " (ttrss or greader)");
    const std::string url = args.value("url");
    const std::string password = ReadPasswordFile(args.value("password-file"));
    std::string title = args.value("title");
    if (title.empty())
        title = std::string(SyncKindTitle(*kind)) + " (" + args.value("user") + ")";
    OpenStore(args);
    // Checked before anything is stored: a wrong address or password is said at once.
    VerifySyncLogin(*kind, url, args.value("user"), password, DefaultSyncHttpSettings());
    TSyncAccount account = AddSyncAccount(*kind, title, url, args.value("user"), password);
    context.out << account.folderId << '\t' << OneLine(account.title) << '\n';
    return 0;
}

int Run(const CliArgs& args, CliContext& context) {
    OpenStore(args);
    std::vector<TSyncAccount> accounts;
    if (args.positionals().size() > 1)
        accounts.push_back(AccountNamed(args.positionals()[1]));
    else
        accounts = LoadSyncAccounts();
    if (accounts.empty())
        throw CliError("there is no sync account (add one with brontle sync add)");
    int failures = 0;
    for (const auto& account : accounts) {
        try {
            TSyncCounts counts = RunSync(account, CliSyncOptions());
            context.out << OneLine(account.title) << ": " << counts.feeds << " feeds, "
                        << counts.newItems << " new items, " << counts.statesSent
                        << " states sent, " << counts.statesReceived << " states received\n";
        } catch (const ESyncError& error) {
            context.err << OneLine(account.title) << ": " << error.what() << '\n';
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int Status(const CliArgs& args, CliContext& context) {
    OpenStore(args);
    for (const auto& account : LoadSyncAccounts())
        context.out << account.folderId << '\t' << OneLine(account.title) << '\t'
                    << OneLine(account.serverUrl) << '\t' << OneLine(account.userName) << '\t'
                    << account.queued << " queued\t" << DateText(account.lastSync) << '\t'
                    << OneLine(account.lastError) << '\n';
    return 0;
}

int Subscribe(const CliArgs& args, CliContext& context) {
    if (args.positionals().size() < 3)
        throw CliError(std::string("usage: ") + kUsage);
    OpenStore(args);
    TSyncAccount account = AccountNamed(args.positionals()[1]);
    int folder = account.folderId;
    if (args.has("folder")) {
        long long id = ParseId(args.value("folder"));
        folder = id <= INT32_MAX ? static_cast<int>(id) : -1;
    }
    context.out << SubscribeSyncFeed(account, args.positionals()[2], folder, CliSyncOptions())
                << '\n';
    return 0;
}

int Unsubscribe(const CliArgs& args, CliContext&) {
    if (args.positionals().size() < 2)
        throw CliError(std::string("usage: ") + kUsage);
    long long id = ParseId(args.positionals()[1]);
    OpenStore(args);
    UnsubscribeSyncFeed(id <= INT32_MAX ? static_cast<int>(id) : -1, CliSyncOptions());
    return 0;
}

int RunSyncCommand(CliContext& context) {
    CliArgs args(context.words, {"repair"});
    if (args.positionals().empty())
        throw CliError(std::string("usage: ") + kUsage);
    const std::string& action = args.positionals()[0];
    try {
        if (action == "add")
            return Add(args, context);
        if (action == "run")
            return Run(args, context);
        if (action == "status")
            return Status(args, context);
        if (action == "subscribe")
            return Subscribe(args, context);
        if (action == "unsubscribe")
            return Unsubscribe(args, context);
    } catch (const ESyncError& error) {
        throw CliError(error.what());
    }
    throw CliError("unknown sync action: " + action +
                   " (add, run, status, subscribe or "
                   "unsubscribe)");
}

CliCommandRegistration syncCommand("sync", kUsage, RunSyncCommand);

} // namespace
} // namespace brontle::cli
