// brontle weblog add-account | accounts | post | sync | posts | delete-post
//
// The weblog accounts and their posts, through the same core steps as the window's accounts
// wizard and synchronisation. Output lines (scripts rely on them):
//     add-account   <account id>
//     accounts      <id>\t<type>\t<endpoint>\t<title>
//     types         <type>   (one a line; --type takes each without regard to case or blanks)
//     post          <item id>\t<server post id>\t<status>
//     sync          <item id>\t<server post id>\t<status>\t<conflict 0|1>
//     posts         <item id>\t<server post id>\t<status>\t<conflict 0|1>\t<date>\t<title>
// Faults and connection failures go to standard error with a non-zero exit; the password is
// read from a file and never printed.
#include "cli/CliCommand.h"
#include "cli/CliJson.h"
#include "cli/CliStore.h"
#include "retrieval/RFC8601.h"
#include "store/BRFeeds.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogServices.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace brontle::cli {
namespace {

// Each usage line after the first carries its own two-space indent, so the lines line up both
// after "usage: " in errors and after the two spaces that the program's command list puts in front
// of them.
constexpr const char* kUsage =
    "weblog add-account --type TYPE --endpoint URL --user NAME --password-file FILE "
    "[--blog-id ID] [--title T] [--api NAME]\n"
    "  weblog accounts\n"
    "  weblog types\n"
    "  weblog post ACCOUNT --title T --body-file FILE [--publish] [--category NAME]...\n"
    "  weblog sync ACCOUNT [N]\n"
    "  weblog posts ACCOUNT [--json]\n"
    "  weblog delete-post ITEM";

// The file is opened in binary mode, so its bytes come back unchanged, with no line-ending
// translation. An empty file gives an empty string.
std::string ReadWholeFile(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CliError(std::string("cannot read the ") + what + " file: " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// positionals()[0] is the subcommand and [1] the account id. Ids above INT32_MAX count as unknown
// instead of being narrowed. The account is loaded only to prove that it exists; just the id is
// returned.
int AccountArgument(const CliArgs& args) {
    if (args.positionals().size() < 2)
        throw CliError(std::string("usage: ") + kUsage);
    long long id = ParseId(args.positionals()[1]);
    auto account = id <= INT32_MAX ? LoadWeblogAccount(static_cast<int>(id)) : nullptr;
    if (!account)
        throw CliError("no weblog account with id " + args.positionals()[1]);
    return static_cast<int>(id);
}

// Every weblog type --type takes: the services the program knows, then Custom.
std::vector<std::string> WeblogTypeNames() {
    // Custom goes last, so the types listing shows it after the services. CanonicalWeblogType also
    // tries the services before it.
    std::vector<std::string> names = TWeblogServices::LoadDefault().Names();
    names.push_back(kCustomWeblogType);
    return names;
}

// Type names as users write them: "wordpress", "movabletype" and "Movable Type" alike.
std::string TypeKey(std::string_view name) {
    // Only ASCII A to Z are lowered, and spaces, hyphens and underscores are dropped, so
    // "Word_Press" and "word-press" both become "wordpress".
    std::string key;
    for (char c : name)
        if (c != ' ' && c != '-' && c != '_')
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return key;
}

// The first name whose key matches wins, and its stored spelling is what the account keeps. With
// no match, the error lists every accepted name, separated by commas.
std::string CanonicalWeblogType(const std::string& typed) {
    const std::vector<std::string> names = WeblogTypeNames();
    for (const std::string& name : names)
        if (TypeKey(name) == TypeKey(typed))
            return name;
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    throw CliError("unknown weblog type: " + typed + " (one of: " + list + ")");
}

int ListTypes(CliContext& context) {
    for (const std::string& name : WeblogTypeNames())
        context.out << name << "\n";
    return 0;
}

// All four required options are checked before any file is read or any server is contacted.
int AddAccount(const CliArgs& args, CliContext& context) {
    for (const char* required : {"type", "endpoint", "user", "password-file"})
        if (!args.has(required))
            throw CliError(std::string("weblog add-account needs --") + required);
    TWeblogAccountSetup setup;
    setup.weblogTypeId = CanonicalWeblogType(args.value("type"));
    if (setup.weblogTypeId == kCustomWeblogType) {
        std::string api = args.value("api");
        if (api != kApiMovableType && api != kApiMetaWeblog && api != kApiBlogger20)
            throw CliError("a Custom account needs --api MovableTypeApi, MetaWeblogApi or "
                           "Blogger20Api");
        // A Custom account uses the one --api value for posting, for fetching posts and for
        // fetching categories.
        setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi = api;
    } else {
        auto service = TWeblogServices::LoadDefault().Find(setup.weblogTypeId);
        if (!service)
            throw CliError("unknown weblog type: " + setup.weblogTypeId);
        // Only a service whose default image upload is MetaWeblogApi changes
        // setup.imageUploadType; any other value keeps the setup's own default.
        if (service->defaultImageUploadType == "MetaWeblogApi")
            setup.imageUploadType = iutMetaWeblog;
    }
    TXmlRpcEndpoint endpoint;
    try {
        // A parse failure of the address is rethrown as CliError with the same message.
        endpoint = TXmlRpcEndpoint::FromUrl(args.value("endpoint"));
    } catch (const EXmlRpcError& error) {
        throw CliError(error.what());
    }
    std::string password = ReadWholeFile(args.value("password-file"), "password");
    // Only trailing CR and LF are stripped, so a file saved with a final newline works:
    // "secret\r\n" becomes "secret". Spaces stay part of the password.
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
    setup.server = {endpoint.host, endpoint.port, endpoint.rpcPath, args.value("user"), password};

    // A plain HTTP endpoint only draws a warning on standard error; the account is still added.
    if (!endpoint.IsSecure())
        context.err << kPlainHttpWarning << "\n";
    // The user's weblogs are asked for in every case: a wrong password or address stops here,
    // before anything is stored.
    TBlogDetails blogs = FetchUsersBlogs(setup.server);
    // --blog-id must equal a returned BlogId exactly. An id the server did not list is still
    // accepted: the blog's URL becomes the endpoint with path "/", and its name becomes the bare
    // host.
    if (args.has("blog-id")) {
        auto chosen = std::find_if(blogs.begin(), blogs.end(), [&](const TBlogDetail& blog) {
            return blog.BlogId == args.value("blog-id");
        });
        if (chosen != blogs.end()) {
            setup.blog = *chosen;
        } else {
            TXmlRpcEndpoint home = endpoint;
            home.rpcPath = "/";
            setup.blog = {home.Url(), args.value("blog-id"), endpoint.BareHost()};
        }
    } else {
        // Without --blog-id, the first weblog the server returns is used.
        if (blogs.empty())
            throw CliError(std::string(kWeblogNotAvailableCaption) + ": " + kNoWeblogsText);
        setup.blog = blogs.front();
    }
    if (args.has("title"))
        setup.blog.BlogName = args.value("title");
    // The value SaveWeblogAccount returns is the add-account output line.
    context.out << SaveWeblogAccount(setup) << "\n";
    return 0;
}

// Rows whose account no longer loads are skipped without a message, so ids in this output may have
// gaps.
int ListAccounts(CliContext& context) {
    for (const auto& row : ListWeblogAccounts()) {
        auto account = LoadWeblogAccount(row.id);
        if (!account)
            continue;
        context.out << row.id << '\t' << OneLine(account->weblogTypeId) << '\t'
                    << OneLine(account->EndpointUrl()) << '\t'
                    << OneLine(account->GetDisplayTitle()) << '\n';
    }
    return 0;
}

int Post(const CliArgs& args, CliContext& context) {
    // The account is checked before the options, so a bad account id is reported first.
    int accountId = AccountArgument(args);
    if (!args.has("title") || !args.has("body-file"))
        throw CliError("weblog post needs --title and --body-file");
    std::string body = ReadWholeFile(args.value("body-file"), "body");
    // The body is passed as the raw file bytes, and every --category value is passed in the order
    // given.
    auto result = PublishNewPost(accountId, args.value("title"), body, args.has("publish"),
                                 args.values("category"));
    context.out << result.itemId << '\t' << OneLine(result.serverPostId) << '\t' << result.status
                << '\n';
    return 0;
}

int Sync(const CliArgs& args, CliContext& context) {
    int accountId = AccountArgument(args);
    // Without a count, 25 posts are asked for; a given count must lie between 1 and 999.
    int count = 25;
    if (args.positionals().size() > 2) {
        long long n = ParseId(args.positionals()[2]);
        if (n < 1 || n > 999)
            throw CliError("the number of posts must be 1 to 999");
        count = static_cast<int>(n);
    }
    bool conflicts = false;
    for (const auto& r : SynchroniseAccount(accountId, count, conflicts))
        context.out << r.itemId << '\t' << OneLine(r.serverPostId) << '\t' << r.status << '\t'
                    << (r.conflict ? 1 : 0) << '\n';
    // Conflicts only add one line to standard error; the exit code stays 0.
    if (conflicts)
        context.err << kAtLeastOneConflict << "\n";
    return 0;
}

int Posts(const CliArgs& args, CliContext& context) {
    int accountId = AccountArgument(args);
    auto posts = LoadAccountPosts(accountId);
    // The separating commas are written by hand before every object but the first, so an account
    // without posts gives "[]".
    if (args.has("json")) {
        context.out << '[';
        bool first = true;
        for (const auto& post : posts) {
            if (!first)
                context.out << ',';
            first = false;
            TJsonObject object(context.out);
            object.Field("id", static_cast<long long>(post->id));
            object.Field("serverPostId", post->serverPostId);
            // Status is written as the same numeric code that the text output uses.
            object.Field("status", static_cast<long long>(FeedItemStatusCode(post->status)));
            object.Boolean("conflict", post->isConflict);
            object.Field("published", FormatIsoDateTime(post->publishedDate));
            object.Field("title", post->title);
            object.Field("body", post->description);
            object.Field("permalink", post->permalink);
            // This is written straight to the stream while object is still in scope, so the
            // categories array follows the other fields of the same post.
            context.out << ",\"categories\":[";
            // The loop runs over categoryIds and pairs names by position: an id without a matching
            // name gets an empty name, and names beyond the last id are left out.
            for (std::size_t i = 0; i < post->categoryIds.size(); ++i) {
                if (i > 0)
                    context.out << ',';
                TJsonObject category(context.out);
                category.Field("name", i < post->categories.size() ? post->categories[i] : "");
                category.Field("id", post->categoryIds[i]);
            }
            context.out << ']';
        }
        context.out << "]\n";
        return 0;
    }
    // Text output has one line per post, in the column order listed for posts at the top of the
    // file.
    for (const auto& post : posts)
        context.out << post->id << '\t' << OneLine(post->serverPostId) << '\t'
                    << FeedItemStatusCode(post->status) << '\t' << (post->isConflict ? 1 : 0)
                    << '\t' << FormatIsoDateTime(post->publishedDate) << '\t'
                    << OneLine(post->title) << '\n';
    return 0;
}

int DeletePost(const CliArgs& args) {
    // Exactly the subcommand and the item id are accepted; extra words are a usage error.
    if (args.positionals().size() != 2)
        throw CliError(std::string("usage: ") + kUsage);
    long long id = ParseId(args.positionals()[1]);
    // An id too large for int is reported as no such post without touching the store. Success
    // prints nothing.
    if (id > INT32_MAX)
        throw CliError("no weblog post with id " + args.positionals()[1]);
    DeleteWeblogPost(static_cast<int>(id));
    return 0;
}

int RunWeblog(CliContext& context) {
    CliArgs args(context.words, {"publish", "json", "repair"});
    if (args.positionals().empty())
        throw CliError(std::string("usage: ") + kUsage);
    const std::string& sub = args.positionals()[0];
    // Needs no data folder (the shell's completion asks it).
    if (sub == "types")
        return ListTypes(context);
    // Every subcommand other than types opens the store first.
    OpenStore(args);
    // Faults met along the way (a new account's first posts, say) are shown as they come; the
    // one that ends the command is not repeated.
    std::set<std::string> shown;
    // insert().second is true only the first time a message is seen, so each distinct fault is
    // printed once. The reporter stays active for the rest of this function.
    const TScopedWeblogFaultReporter reporter([&](const std::string& message) {
        if (shown.insert(message).second)
            context.err << message << "\n";
    });
    try {
        if (sub == "add-account")
            return AddAccount(args, context);
        if (sub == "accounts")
            return ListAccounts(context);
        if (sub == "post")
            return Post(args, context);
        if (sub == "sync")
            return Sync(args, context);
        if (sub == "posts")
            return Posts(args, context);
        if (sub == "delete-post")
            return DeletePost(args);
    } catch (const EWeblogError& error) {
        // Only EWeblogError is caught here and turned into exit code 1; CliError and other
        // exceptions pass on to the caller.
        if (!shown.count(error.what()))
            context.err << error.what() << "\n";
        return 1;
    }
    // An unknown subcommand reaches this point, outside the try, as a usage error.
    throw CliError(std::string("usage: ") + kUsage);
}

// Registers the command under "weblog" with kUsage as its usage text, during static
// initialisation.
CliCommandRegistration weblogCommand("weblog", kUsage, RunWeblog);

} // namespace
} // namespace brontle::cli
