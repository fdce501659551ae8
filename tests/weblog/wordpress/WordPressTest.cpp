// The weblog core and the command line against a real WordPress (Debian's packages) on
// 127.0.0.1: accounts, posts, categories, pictures, synchronisation and conflicts, faults.
#include "weblog/wordpress/WordPressPeer.h"

#include "retrieval/BRHttpClient.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogProxyFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>

namespace brontle::test {
namespace {

// The title and body mix markup, an entity and escaped bytes beyond ASCII. Later tests compare
// them byte for byte after round trips and search for them in the published page.
const std::string kGullTitle = "Herring gull (M\xC3\xB6we) on the pier";
const std::string kGullBody =
    "<p>A herring gull stood on the pier &amp; watched the <em>tide</em> \xE2\x80\x94 "
    "\xE6\xB5\xB7\xE9\xB8\xA5.</p>";

// The smallest PNG: one transparent pixel, as bytes (a string literal's escapes would make it
// easy to get its length wrong).
constexpr unsigned char kPngBytes[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0xe9, 0xfa, 0xdc, 0xd8,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};
// Building the string with an explicit length keeps the zero bytes in the array. The constructor
// that takes a C string would stop at the first zero byte.
const std::string kPng(reinterpret_cast<const char*>(kPngBytes), sizeof kPngBytes);

// Every test in this suite shares one WordPress peer, so posts and trash entries left by one test
// remain on the server for the next. Options, the database and user folders are fresh for each
// test.
class WordPressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = std::make_unique<WordPressPeer>(); }
    static void TearDownTestSuite() { peer_.reset(); }

    void SetUp() override {
        // A peer that did not start fails the test when peers are required, and skips it
        // otherwise.
        if (!peer_->Running()) {
            if (PeersRequired())
                FAIL() << peer_->Error();
            GTEST_SKIP() << peer_->Error();
        }
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override {
        // Clears any fault reporter a test installed, such as the one that captures a local vector
        // by reference.
        SetWeblogFaultReporter({});
        ShutdownDatabase();
    }

    TXmlRpcEndpoint Endpoint() const { return TXmlRpcEndpoint::FromUrl(peer_->XmlRpcUrl()); }

    // A client of that interface, signed in as the peer's editor.
    template <class Api> std::unique_ptr<Api> Client(const std::string& password = "") {
        // Api must provide the SetHost through SetBlogUrl setters used here.
        auto client = std::make_unique<Api>();
        TXmlRpcEndpoint endpoint = Endpoint();
        client->SetHost(endpoint.host);
        client->SetPort(endpoint.port);
        client->SetRpcPath(endpoint.rpcPath);
        client->SetUserName(peer_->User());
        // An empty password argument means the peer's real password. Passing another one gives a
        // client that WordPress will refuse.
        client->SetPassword(password.empty() ? peer_->Password() : password);
        client->SetBlogId(peer_->Value("WP_PEER_BLOGID"));
        client->SetBlogUrl(peer_->HomeUrl());
        return client;
    }

    // A raw call, for looking at what WordPress holds.
    TXmlRpcValue Raw(const std::string& method, std::vector<TXmlRpcValue> params) {
        // A fault is recorded as a non-fatal failure and the response's value is still returned,
        // so the test goes on.
        TXmlRpcResponse response = PerformXmlRpcCall(Endpoint(), method, params, {});
        EXPECT_FALSE(response.isFault) << method << ": " << response.faultString;
        return response.value;
    }
    TXmlRpcValue RawPost(const std::string& id) {
        // metaWeblog.getPost takes the post id, the user name and the password.
        return Raw("metaWeblog.getPost",
                   {TXmlRpcValue::String(id), TXmlRpcValue::String(peer_->User()),
                    TXmlRpcValue::String(peer_->Password())});
    }
    void EditOnServer(const std::string& id, const std::string& title) {
        TXmlRpcValue content = TXmlRpcValue::Struct();
        content.Add("title", TXmlRpcValue::String(title));
        // Only the title is sent in the content struct. The trailing Boolean(true) is
        // metaWeblog.editPost's publish flag.
        Raw("metaWeblog.editPost",
            {TXmlRpcValue::String(id), TXmlRpcValue::String(peer_->User()),
             TXmlRpcValue::String(peer_->Password()), content, TXmlRpcValue::Boolean(true)});
    }

    // The status is written only when a pointer is given.
    std::string Fetch(const std::string& url, long* status = nullptr) {
        THttpClient http;
        THttpRequest request;
        request.url = url;
        THttpResponse response = http.Perform(request);
        if (status)
            *status = response.status;
        return response.body;
    }

    // Every call writes to the same file, so only the latest password is kept.
    std::filesystem::path PasswordFile(const std::string& password) {
        auto path = folders_.root() / "password";
        WriteFile(path, password + "\n");
        return path;
    }

    IsolatedUserFolders folders_;
    static std::unique_ptr<WordPressPeer> peer_;
};

std::unique_ptr<WordPressPeer> WordPressTest::peer_;

// Blank lines are dropped, so the trailing newline of CLI output does not add an empty entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Splits on tabs. A trailing tab adds no empty last field, so "a\tb\t" gives {a, b}, while
// "a\t\tb" gives {a, "", b}.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

TEST_F(WordPressTest, CommandLineAddsAnAccountPublishesAndSynchronisesWithConflicts) {
    // Points the command line at this test's data folder, which is where the test reopens the
    // database later.
    std::vector<std::pair<std::string, std::string>> env = {
        {"BRONTLE_DATA_DIR", folders_.dataDir().string()}};
    // The database is the command line's for this test.
    ShutdownDatabase();
    CommandResult added = RunCli({"weblog", "add-account", "--type", "WordPress", "--endpoint",
                                  peer_->XmlRpcUrl(), "--user", peer_->User(), "--password-file",
                                  PasswordFile(peer_->Password()).string()},
                                 env);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // The first output line is the new account's id. at(0) throws if the CLI printed nothing.
    const std::string account = Lines(added.out).at(0);
    EXPECT_NE(added.err.find("unencrypted"), std::string::npos) << "plain http is pointed out";

    CommandResult accounts = RunCli({"weblog", "accounts"}, env);
    ASSERT_EQ(accounts.exitCode, 0) << accounts.err;
    // One line per account, with tab-separated fields: id, type, endpoint and weblog name.
    EXPECT_EQ(accounts.out, account + "\tWordPress\t" + peer_->XmlRpcUrl() + "\tPeer Weblog\n");

    // WordPress' own first post came with the account, as "Not Sure".
    CommandResult listed = RunCli({"weblog", "posts", account}, env);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    ASSERT_EQ(Lines(listed.out).size(), 1u) << listed.out;
    EXPECT_EQ(Fields(Lines(listed.out)[0])[2], "7");

    auto bodyFile = folders_.root() / "body.html";
    WriteFile(bodyFile, kGullBody);
    CommandResult posted =
        RunCli({"weblog", "post", account, "--title", kGullTitle, "--body-file", bodyFile.string(),
                "--publish", "--category", "Birds", "--category", "Coast"},
               env);
    ASSERT_EQ(posted.exitCode, 0) << posted.err;
    // The post line has three fields: the local id, the server's post id and the status.
    auto post = Fields(Lines(posted.out).at(0));
    ASSERT_EQ(post.size(), 3u);
    EXPECT_EQ(post[2], "6");
    const std::string serverId = post[1];

    // On the site, under the permanent link the program stored.
    CommandResult json = RunCli({"weblog", "posts", account, "--json"}, env);
    ASSERT_EQ(json.exitCode, 0);
    auto linkAt = json.out.find("\"permalink\":\"http://127.0.0.1:");
    ASSERT_NE(linkAt, std::string::npos) << json.out;
    // 13 is the length of "permalink":" including its quotes and colon, so the substring starts at
    // "http". It runs to the next double quote.
    std::string link = json.out.substr(linkAt + 13, json.out.find('"', linkAt + 13) - linkAt - 13);
    long status = 0;
    std::string page = Fetch(link, &status);
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.find("Herring gull (M\xC3\xB6we) on the pier"), std::string::npos);
    EXPECT_NE(page.find("\xE6\xB5\xB7\xE9\xB8\xA5"), std::string::npos);
    // The categories are read back through a raw call, so the check does not depend on the
    // client's own parsing.
    TXmlRpcValue stored = RawPost(serverId);
    std::set<std::string> categories;
    for (const auto& name : stored.Member("categories").Items())
        categories.insert(name.AsText());
    // Compared as sets, so the order WordPress returns them in does not matter.
    EXPECT_EQ(categories, (std::set<std::string>{"Birds", "Coast"}));

    // Changed on the server: a post without local changes takes the server's copy.
    EditOnServer(serverId, "Gull, edited on the site");
    CommandResult synced = RunCli({"weblog", "sync", account}, env);
    ASSERT_EQ(synced.exitCode, 0) << synced.err;
    {
        // The database is opened only for this edit and shut again before the next CLI run, which
        // uses the same data folder.
        OpenDatabase();
        auto local = LoadWeblogPost(std::stoi(post[0]));
        ASSERT_TRUE(local);
        EXPECT_EQ(local->title, "Gull, edited on the site");
        EXPECT_FALSE(local->isConflict);
        // Now changed here (waiting to be published) and on the server again: a conflict.
        TPostDetail edited = local->CurrentDetail();
        edited.Title = "Gull, edited here";
        local->AssignDetail(edited, true);
        local->status = fisDraftOfPublished;
        ASSERT_TRUE(local->Save());
        ShutdownDatabase();
    }
    EditOnServer(serverId, "Gull, edited on the site twice");
    // The second sync must report the conflict rather than send the local edit.
    synced = RunCli({"weblog", "sync", account, "5"}, env);
    ASSERT_EQ(synced.exitCode, 0) << synced.err;
    bool found = false;
    for (const auto& line : Lines(synced.out)) {
        auto fields = Fields(line);
        // Every sync line must have exactly four fields. The assertion stops the test at the first
        // line that does not.
        ASSERT_EQ(fields.size(), 4u) << line;
        if (fields[0] == post[0]) {
            found = true;
            EXPECT_EQ(fields[1], serverId);
            EXPECT_EQ(fields[2], "4") << "the local change waits";
            EXPECT_EQ(fields[3], "1") << "the conflict is flagged";
        } else {
            // Every other post in the output must carry a conflict flag of "0".
            EXPECT_EQ(fields[3], "0") << line;
        }
    }
    EXPECT_TRUE(found) << synced.out;
    // The conflict notice goes to stderr, not to the tab-separated output.
    EXPECT_NE(synced.err.find("At least one item has a conflict."), std::string::npos);
    EXPECT_EQ(RawPost(serverId).Member("title").AsText(), "Gull, edited on the site twice")
        << "nothing was sent";

    // Deleting sends the post to WordPress' trash and removes it here.
    CommandResult deleted = RunCli({"weblog", "delete-post", post[0]}, env);
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(RawPost(serverId).Member("post_status").AsText(), "trash");
    listed = RunCli({"weblog", "posts", account}, env);
    // By the id field: the id's digits may well occur in a line's time of day.
    for (const auto& line : Lines(listed.out))
        EXPECT_NE(Fields(line).front(), post[0]) << listed.out;
    // Reopened so the fixture ends with the database open, as SetUp left it, for TearDown's
    // ShutdownDatabase.
    OpenDatabase();
}

TEST_F(WordPressTest, WrongPasswordStoresNothingAndNeverShowsThePassword) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"BRONTLE_DATA_DIR", folders_.dataDir().string()}};
    ShutdownDatabase();
    // A distinctive string, so finding it in the output cannot happen by chance.
    const std::string wrong = "not-the-Pa55word-7x";
    CommandResult added =
        RunCli({"weblog", "add-account", "--type", "WordPress", "--endpoint", peer_->XmlRpcUrl(),
                "--user", peer_->User(), "--password-file", PasswordFile(wrong).string()},
               env);
    EXPECT_NE(added.exitCode, 0);
    EXPECT_NE(added.err.find("Error: (403) Incorrect username or password."), std::string::npos)
        << added.err;
    EXPECT_EQ(added.out, "");
    // The wrong password must appear in neither stdout nor stderr.
    EXPECT_EQ((added.out + added.err).find(wrong), std::string::npos);
    CommandResult accounts = RunCli({"weblog", "accounts"}, env);
    EXPECT_EQ(accounts.out, "");
    OpenDatabase();
    // The accounts folder node must exist, yet no row anywhere in the tree may be an account.
    auto folder = FindNodeOfType(ntWeblogAccounts);
    ASSERT_TRUE(folder);
    for (const auto& row : LoadTreeRows())
        EXPECT_NE(row.type, ntWeblogAccount) << row.title;

    // The core steps the wizard uses say the same.
    std::vector<std::string> shown;
    // The reporter captures shown by reference. TearDown replaces it with an empty reporter.
    SetWeblogFaultReporter([&](const std::string& message) { shown.push_back(message); });
    TXmlRpcEndpoint endpoint = Endpoint();
    try {
        FetchUsersBlogs({endpoint.host, endpoint.port, endpoint.rpcPath, peer_->User(), wrong});
        ADD_FAILURE() << "a wrong password raised nothing";
    } catch (const EWeblogError& error) {
        EXPECT_STREQ(error.what(), "Error: (403) Incorrect username or password.");
    }
    // The reporter must be called exactly once, with the same text as the exception.
    EXPECT_EQ(shown, std::vector<std::string>{"Error: (403) Incorrect username or password."});
}

TEST_F(WordPressTest, WizardStepsListTheWeblogAndStoreItsPostsAndCategories) {
    TXmlRpcEndpoint endpoint = Endpoint();
    // The wizard drops a typed "http://" before asking.
    TWeblogServerFields fields{"http://" + endpoint.BareHost(), endpoint.port, endpoint.rpcPath,
                               peer_->User(), peer_->Password()};
    TBlogDetails blogs = FetchUsersBlogs(fields);
    ASSERT_EQ(blogs.size(), 1u);
    EXPECT_EQ(blogs[0].BlogName, "Peer Weblog");
    EXPECT_EQ(blogs[0].BlogId, "1");
    EXPECT_EQ(blogs[0].Url, peer_->HomeUrl());

    TWeblogAccountSetup setup;
    setup.server = fields;
    setup.blog = blogs[0];
    setup.weblogTypeId = "WordPress";
    setup.imageUploadType = iutMetaWeblog;
    int id = SaveWeblogAccount(setup);
    auto account = LoadWeblogAccount(id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->password, peer_->Password());
    EXPECT_EQ(account->weblogHost, endpoint.BareHost());
    // The password is kept encrypted only.
    auto stored = SharedConnection().QueryText("SELECT FeedPassword FROM Feed WHERE Id = " +
                                               std::to_string(id));
    ASSERT_TRUE(stored);
    // Checks only that the plain password does not occur in the stored column.
    EXPECT_EQ(stored->find(peer_->Password()), std::string::npos);

    std::map<std::string, std::string> categories;
    for (const auto& c : LoadWeblogCategories(id))
        categories[c.categoryName] = c.categoryServerId;
    // operator[] inserts an empty id for a missing name, so a missing category fails as a
    // comparison between "" and the expected id.
    EXPECT_EQ(categories["Birds"], peer_->Value("WP_PEER_CAT_BIRDS"));
    EXPECT_EQ(categories["Gulls"], peer_->Value("WP_PEER_CAT_GULLS"));
    auto posts = LoadAccountPosts(id);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]->title, "Hello world!");
    EXPECT_EQ(posts[0]->status, fisNotSure);
    auto rows = ListWeblogAccounts();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].defaultAccount);
}

TEST_F(WordPressTest, MetaWeblogPostsRoundTripWithDateBodyAndCategoryNames) {
    auto client = Client<TBRMetaWeblogApi>();
    TPostDetail post;
    post.Title = kGullTitle;
    post.Description = kGullBody;
    // An explicit date, so the round trip can check that it survives.
    post.DateCreated = DateTimeFromLocal(2024, 5, 1, 9, 30, 0);
    // One name that does not exist on the server. Only the two existing names are expected back.
    post.CategoryIds = {"Birds", "Gulls", "No such category"};
    // metaWeblog identifies categories by name, so both lists hold the same names.
    post.Categories = post.CategoryIds;
    std::string published = client->NewPost(post, true);
    // LastFault carries the server's reason when NewPost returns an empty id.
    ASSERT_FALSE(published.empty()) << client->LastFault();
    post.Title = "Draft gull";
    std::string draft = client->NewPost(post, false);
    ASSERT_FALSE(draft.empty());

    TPostDetail back = client->GetPost(published);
    EXPECT_EQ(back.PostId, published);
    EXPECT_EQ(back.Title, kGullTitle);
    EXPECT_EQ(back.Description, kGullBody);
    // A tolerance of 1/86400 is one second when the date is counted in days.
    EXPECT_NEAR(back.DateCreated, post.DateCreated, 1.0 / 86400) << "the same instant";
    EXPECT_EQ(std::set<std::string>(back.Categories.begin(), back.Categories.end()),
              (std::set<std::string>{"Birds", "Gulls"}));
    // Over metaWeblog the ids read back are the names as well.
    EXPECT_EQ(back.CategoryIds, back.Categories);
    EXPECT_EQ(back.Link, back.PermaLink);
    EXPECT_EQ(RawPost(published).Member("post_status").AsText(), "publish");
    EXPECT_EQ(RawPost(draft).Member("post_status").AsText(), "draft");

    // Edit: title and body replaced, still published.
    back.Title = "Gull (edited)";
    back.Description = "<p>It flew off.</p>";
    back.CategoryIds.clear();
    ASSERT_TRUE(client->EditPost(back, true));
    TPostDetail edited = client->GetPost(published);
    EXPECT_EQ(edited.Title, "Gull (edited)");
    EXPECT_EQ(edited.Description, "<p>It flew off.</p>");

    // Recent posts, in both interfaces.
    TPostDetails recent = client->GetRecentPosts(10);
    std::set<std::string> ids;
    for (const auto& p : recent)
        ids.insert(p.PostId);
    // The listing must hold both new posts and post "1", WordPress's first post, all in a single
    // expectation.
    EXPECT_TRUE(ids.count(published) && ids.count(draft) && ids.count("1"));
    auto blogger = Client<TBRBlogger10Api>();
    TPostDetails listed = blogger->GetRecentPosts(10);
    auto same = std::find_if(listed.begin(), listed.end(),
                             [&](const TPostDetail& p) { return p.PostId == published; });
    ASSERT_NE(same, listed.end());
    // Checked by substring rather than equality, since this listing goes through the Blogger 1.0
    // client.
    EXPECT_NE(same->Description.find("It flew off."), std::string::npos);
    // A positive date shows that a date was read from the listing.
    EXPECT_GT(same->DateCreated, 0);

    // Deleting moves it to the trash.
    ASSERT_TRUE(blogger->DeletePost(draft));
    EXPECT_EQ(RawPost(draft).Member("post_status").AsText(), "trash");
}

TEST_F(WordPressTest, MovableTypeCategoriesByIdAndTheThreeCategoryLists) {
    // The MovableType client names categories by their server ids, taken from peer.env.
    auto mt = Client<TBRMovableTypeApi>();
    TPostDetail post;
    post.Title = "Coast and birds";
    post.Description = "<p>Both.</p>";
    post.CategoryIds = {peer_->Value("WP_PEER_CAT_COAST"), peer_->Value("WP_PEER_CAT_BIRDS")};
    post.Categories = {"Coast", "Birds"};
    std::string id = mt->NewPost(post, true);
    ASSERT_FALSE(id.empty()) << mt->LastFault();

    TCategoryDetails onPost = mt->GetPostCategories(id);
    std::map<std::string, std::string> byName;
    for (const auto& c : onPost)
        byName[c.Name] = c.Id;
    // Comparing name-to-id maps checks both the names and the ids, in any order.
    EXPECT_EQ(byName,
              (std::map<std::string, std::string>{{"Birds", peer_->Value("WP_PEER_CAT_BIRDS")},
                                                  {"Coast", peer_->Value("WP_PEER_CAT_COAST")}}));

    // Editing with other ids replaces them.
    post.PostId = id;
    // Editing with only the Gulls id must leave exactly one category on the post.
    post.CategoryIds = {peer_->Value("WP_PEER_CAT_GULLS")};
    ASSERT_TRUE(mt->EditPost(post, true));
    onPost = mt->GetPostCategories(id);
    ASSERT_EQ(onPost.size(), 1u);
    EXPECT_EQ(onPost[0].Name, "Gulls");

    TCategoryDetails list = mt->GetCategories();
    auto birds = std::find_if(list.begin(), list.end(), [](auto& c) { return c.Name == "Birds"; });
    ASSERT_NE(birds, list.end());
    EXPECT_EQ(birds->Id, peer_->Value("WP_PEER_CAT_BIRDS"));
    // metaWeblog.getCategories has no "title": the name and the id are its "description".
    TCategoryDetails named = Client<TBRMetaWeblogApi>()->GetCategories();
    auto gulls =
        std::find_if(named.begin(), named.end(), [](auto& c) { return c.Name == "Gulls"; });
    ASSERT_NE(gulls, named.end());
    // Over metaWeblog the id reported is the category's name.
    EXPECT_EQ(gulls->Id, "Gulls");
    // Both lists must hold the same number of categories.
    EXPECT_EQ(named.size(), list.size());
}

TEST_F(WordPressTest, LocalPicturesAreUploadedAndTheirAddressesReplaced) {
    // A space in the folder name, so the HTML refers to the picture by a percent-encoded file URL.
    auto folder = folders_.root() / "My Pictures";
    std::filesystem::create_directories(folder);
    WriteFile(folder / "gull.png", kPng);
    // A file that is not a picture, whose reference must stay untouched.
    WriteFile(folder / "notes.txt", "private notes");
    std::string local = "file://" + (folder / "gull.png").string();
    std::string written = local;
    // 11 is the length of "My Pictures", which is replaced by its percent-encoded form.
    written.replace(written.find("My Pictures"), 11, "My%20Pictures");
    std::string text = "file://" + (folder / "notes.txt").string();

    TWeblogProxySettings settings;
    TXmlRpcEndpoint endpoint = Endpoint();
    settings.typeName = "WordPress";
    settings.host = endpoint.host;
    settings.port = endpoint.port;
    settings.rpcPath = endpoint.rpcPath;
    settings.userName = peer_->User();
    settings.password = peer_->Password();
    settings.blogId = "1";
    settings.blogUrl = peer_->HomeUrl();
    auto proxy = MakeWeblogProxy(settings, TWeblogServices::LoadDefault());
    ASSERT_NE(proxy->PostingClient(), nullptr);

    TPostDetail post;
    post.Title = "Picture";
    // Two references to the same picture, written with different tag case and quote styles, plus a
    // third reference to the text file.
    post.Description = "<p><img alt=\"a\" src=\"" + written + "\"> and again <IMG src='" + written +
                       "'/> <img src=\"" + text + "\"></p>";
    std::string id = proxy->NewPost(post, true, iutMetaWeblog);
    // "-1" is the failure value of the proxy's NewPost.
    ASSERT_NE(id, "-1") << proxy->LastFault();
    // NewPost rewrites post.Description in place, so no encoded local reference may remain.
    EXPECT_EQ(post.Description.find(written), std::string::npos) << post.Description;
    EXPECT_NE(post.Description.find(text), std::string::npos) << "only pictures are sent";
    // Assumes HomeUrl ends with '/', so the uploads path follows it directly.
    auto at = post.Description.find(peer_->HomeUrl() + "wp-content/uploads/");
    ASSERT_NE(at, std::string::npos) << post.Description;
    // The first reference used double quotes, so its address ends at the next '"'.
    std::string url = post.Description.substr(at, post.Description.find('"', at) - at);
    EXPECT_NE(url.find("gull"), std::string::npos);
    long status = 0;
    // The downloaded bytes must equal the uploaded PNG exactly.
    EXPECT_EQ(Fetch(url, &status), kPng);
    EXPECT_EQ(status, 200);
    // Both references, and the stored post, carry the uploaded address; the permanent link came
    // back with the new post.
    EXPECT_NE(post.Description.find(url, at + url.size()), std::string::npos);
    EXPECT_EQ(proxy->GetPost(id).Description, post.Description);
    // rfind with position 0 returns 0 only when PermaLink starts with the home URL.
    EXPECT_EQ(post.PermaLink.rfind(peer_->HomeUrl(), 0), 0u) << post.PermaLink;
}

TEST_F(WordPressTest, SynchroniseSendsLocalPostsAndLeavesUnchangedServerCopiesAlone) {
    TXmlRpcEndpoint endpoint = Endpoint();
    TWeblogAccountSetup setup;
    setup.server = {endpoint.host, endpoint.port, endpoint.rpcPath, peer_->User(),
                    peer_->Password()};
    setup.blog = {peer_->HomeUrl(), "1", "Peer Weblog"};
    setup.weblogTypeId = "WordPress";
    int account = SaveWeblogAccount(setup);

    // Written offline: published at the next synchronisation.
    TPostDetail detail;
    detail.Title = "Written offline";
    detail.Description = "<p>On the ferry.</p>";
    auto offline = TBRWeblogPost::Create(account, detail);
    // A post with a server id of "-1", marked for publishing, which the sync must create on the
    // server.
    offline->serverPostId = "-1";
    offline->status = fisLocalPublished;
    ASSERT_TRUE(offline->Save());

    // Published, then edited here while the server kept its copy: no conflict, it stays local.
    auto mt = Client<TBRMovableTypeApi>();
    TPostDetail first;
    first.Title = "Kept on the server";
    first.Description = "<p>Original.</p>";
    // The post is created directly through the MovableType client, so the server copy exists
    // before the local one.
    std::string firstId = mt->NewPost(first, true);
    ASSERT_FALSE(firstId.empty());
    first.PostId = firstId;
    auto edited = TBRWeblogPost::Create(account, first);
    edited->status = fisPublished;
    ASSERT_TRUE(edited->Save());
    // Only the local copy is edited. The server copy is unchanged since publishing, so the sync
    // can send the edit without a conflict.
    TPostDetail change = edited->CurrentDetail();
    change.Title = "Changed here only";
    edited->AssignDetail(change, true);
    edited->status = fisLocalPublished;
    ASSERT_TRUE(edited->Save());

    // Starts true, so EXPECT_FALSE proves the sync cleared it.
    bool conflicts = true;
    auto results = SynchroniseAccount(account, 25, conflicts);
    EXPECT_FALSE(conflicts);
    auto reloaded = LoadWeblogPost(offline->id);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->status, fisPublished);
    ASSERT_TRUE(reloaded->IsOnServer());
    EXPECT_EQ(RawPost(reloaded->serverPostId).Member("title").AsText(), "Written offline");
    reloaded = LoadWeblogPost(edited->id);
    EXPECT_EQ(reloaded->status, fisPublished);
    EXPECT_FALSE(reloaded->isConflict);
    EXPECT_TRUE(reloaded->originalTitle.empty());
    // The server now holds the title written locally.
    EXPECT_EQ(RawPost(firstId).Member("title").AsText(), "Changed here only");
    // The server's posts that were new here came in once; a second run adds none.
    std::size_t before = LoadAccountPosts(account).size();
    SynchroniseAccount(account, 25, conflicts);
    EXPECT_EQ(LoadAccountPosts(account).size(), before);
}

} // namespace
} // namespace brontle::test
