// The weblog editor: its texts, its design page driven through the page's script interface, the
// preview, and Save / Post / Publish against a real XML-RPC server on 127.0.0.1 with a real
// database.
#include "AppTestSupport.h"
#include "app/PageScheme.h"
#include "app/WeblogEditorForm.h"
#include "app/WeblogEditorPages.h"
#include "dialogs/DialogSupport.h"
#include "support/LocalHttpServer.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogPost.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace brontle {
namespace {

using test::LocalHttpServer;
using test::TReaderFixture;

// --- Texts
// ------------------------------------------------------------------------------------------

TEST(WeblogEditorText, WeblogThisQuotesEachItemInOneBlockquote) {
    // Each item is title, markup and link. The expected output puts the markup, unescaped, inside
    // the link and the title in a paragraph after it. The third item has empty markup but still
    // gets its own div.
    const QString content = WeblogThisContent({{"One", "<b>first</b>", "http://a.test/1"},
                                               {"Two", "second", "http://a.test/2?x=1&y=\"2\""},
                                               {"Three", "", "http://a.test/3"}});
    // The body begins with a non-breaking space and an empty paragraph. All three items then share
    // a single blockquote (one count), while each item gets its own linked div (three counts).
    EXPECT_TRUE(content.startsWith("&nbsp;<p></p><blockquote>"));
    EXPECT_EQ(content.count("<blockquote>"), 1);
    EXPECT_EQ(content.count("<div><a href="), 3);
    EXPECT_TRUE(
        content.contains("<div><a href=\"http://a.test/1\"><b>first</b></a><p>One</p></div>"));
    // A quote in a link cannot end the attribute.
    EXPECT_TRUE(content.contains("href=\"http://a.test/2?x=1&amp;y=&quot;2&quot;\""));
    // An empty list gives an empty string, not the leading space and an empty quote block.
    EXPECT_TRUE(WeblogThisContent({}).isEmpty());
}

// The track's fields map to the placeholders by the expected text: first to %B, second to %A,
// third to %S, fourth to %D. The first field itself holds "%A", and the expected text keeps it
// literally, so a substituted value is never expanded again. Every value is HTML-escaped, even
// inside the href attribute. The final "100%", a percent with no letter after it, stays as
// written.
TEST(WeblogEditorText, NowPlayingTemplateTakesEachValueOnceAsText) {
    const TNowPlayingTrack track{"Album %A", "Ann & <Bob>", "Song", "3:07"};
    EXPECT_EQ(ExpandNowPlayingTemplate("[%B - %S - <a href=\"/s?q=%A\">%A</a> (%D)] 100%", track),
              "[Album %A - Song - <a href=\"/s?q=Ann &amp; &lt;Bob&gt;\">Ann &amp; &lt;Bob&gt;</a> "
              "(3:07)] 100%");
}

// The value goes into a double-quoted JavaScript literal. Its double quotes become \", its newline
// becomes \n, and the slash of "</script>" becomes "<\/". The single quote stays as it is because
// the literal uses double quotes.
TEST(WeblogEditorText, ScriptValuesStayInsideTheirLiterals) {
    const QString script =
        ExecCommandWithValueScript("InsertImage", "file:///tmp/it's \"x\"</script>\n.png");
    EXPECT_EQ(script, "Yr(\"wysiwygExecParam\", \"InsertImage\", "
                      "\"file:///tmp/it's \\\"x\\\"<\\/script>\\n.png\")");
    // The table-of-contents script passes the page's fixed prefix as written and an empty second
    // argument.
    EXPECT_EQ(InsertTableOfContentsScript(),
              "wysiwygInsertTOC('morvaneWysiwygPrefix4060f55195949', '')");
}

// Saving turns a published or posted post into the matching draft-of status, and leaves those
// drafts as they are. Every other status checked here, not-sure and unread included, becomes a
// local draft.
TEST(WeblogEditorText, PostStatusesAfterSaveAndSend) {
    EXPECT_EQ(StatusAfterSave(fisPublished), fisDraftOfPublished);
    EXPECT_EQ(StatusAfterSave(fisPosted), fisDraftOfPosted);
    EXPECT_EQ(StatusAfterSave(fisDraftOfPublished), fisDraftOfPublished);
    EXPECT_EQ(StatusAfterSave(fisDraftOfPosted), fisDraftOfPosted);
    EXPECT_EQ(StatusAfterSave(fisNotSure), fisLocalDraft);
    EXPECT_EQ(StatusAfterSave(fisUnread), fisLocalDraft);
    // Each case names the send's three flags, the status before the send, and the status it must
    // produce.
    struct Case {
        bool publish, offline, isNew;
        TBRFeedItemStatus previous, expected;
    };
    // Traced cases: publishing online a new post gives published. Sending offline gives the local
    // status for the action, whatever came before. Posting a new post online gives posted, even
    // from published. Posting an existing published post gives draft-of-posted, which stays
    // draft-of-posted on the next post. An existing not-sure post becomes posted.
    const Case cases[] = {
        {true, false, true, fisUnread, fisPublished},
        {true, true, false, fisPosted, fisLocalPublished},
        {false, true, true, fisUnread, fisLocalPosted},
        {false, false, true, fisPublished, fisPosted},
        {false, false, false, fisPublished, fisDraftOfPosted},
        {false, false, false, fisDraftOfPosted, fisDraftOfPosted},
        {false, false, false, fisNotSure, fisPosted},
    };
    // A failing case prints its three flags and the previous status's code, so the table row can
    // be found.
    for (const Case& c : cases)
        EXPECT_EQ(StatusAfterSend(c.publish, c.offline, c.isNew, c.previous), c.expected)
            << c.publish << c.offline << c.isNew << FeedItemStatusCode(c.previous);
}

// --- A weblog server
// --------------------------------------------------------------------------------

// Answers XML-RPC calls from a table of value markup (or faults) and records each call's body.
class WeblogServer {
public:
    // All methods go to one handler on /xmlrpc. Every call is recorded before its answer is looked
    // up, so calls to unknown methods are counted too.
    WeblogServer() {
        http.Post("/xmlrpc", [this](const httplib::Request& request, httplib::Response& response) {
            // The method name is the text of the first methodName element in the body. The pattern
            // is static, so it is compiled once for every call.
            static const QRegularExpression name("<methodName>([^<]*)</methodName>");
            const QString method = name.match(QString::fromStdString(request.body)).captured(1);
            // The server's handler and the test's own calls to answer, calls and clear all use the
            // two containers, so each of them takes this lock first.
            std::lock_guard lock(mutex_);
            calls_.push_back({method.toStdString(), request.body});
            const auto found = answers_.find(method.toStdString());
            std::string body = "<?xml version=\"1.0\"?><methodResponse>";
            // A method with no answer, or an answer starting with "fault:", gets an XML-RPC fault
            // with code 4. The text after the six-character prefix becomes the fault string; for
            // example, "fault:disk full" gives "disk full". A method with no answer gets "unknown
            // method".
            if (found == answers_.end() || found->second.rfind("fault:", 0) == 0) {
                const std::string text =
                    found == answers_.end() ? "unknown method" : found->second.substr(6);
                body += "<fault><value><struct><member><name>faultCode</name><value><int>4</int>"
                        "</value></member><member><name>faultString</name><value><string>" +
                        text + "</string></value></member></struct></value></fault>";
            } else {
                // Any other answer is value markup, wrapped here as the single param of the
                // response.
                body += "<params><param><value>" + found->second + "</value></param></params>";
            }
            response.set_content(body + "</methodResponse>", "text/xml");
        });
        // These two defaults answer with empty arrays, so adding an account and fetching its posts
        // succeed without setup in each test. A later answer() for the same method replaces them.
        answer("metaWeblog.getRecentPosts", "<array><data></data></array>");
        answer("metaWeblog.getCategories", "<array><data></data></array>");
    }
    // Setting a method's answer again replaces the earlier one; the map holds one answer per
    // method.
    void answer(const std::string& method, const std::string& value) {
        std::lock_guard lock(mutex_);
        answers_[method] = value;
    }
    // The bodies of the calls of a method, in order.
    std::vector<std::string> calls(const std::string& method) const {
        // The bodies are copied out under the lock, so the caller can use them while the server
        // goes on recording.
        std::lock_guard lock(mutex_);
        std::vector<std::string> bodies;
        for (const auto& [m, body] : calls_)
            if (m == method)
                bodies.push_back(body);
        return bodies;
    }
    // Only the recorded calls are forgotten; the answers stay. A loop can clear between rounds and
    // then count each round's calls alone.
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // The port is the one the local server listens on, and is used to build the accounts'
    // addresses.
    int port() const { return http.port(); }

    // The server is public, and the constructor registers the handler on it.
    LocalHttpServer http;

private:
    // The mutex is mutable so that the const calls() can still lock it.
    mutable std::mutex mutex_;
    // This maps a method name to its value markup, or to "fault:" and a fault text.
    std::map<std::string, std::string> answers_;
    // This holds pairs of method name and request body, in arrival order and with repeats kept.
    std::vector<std::pair<std::string, std::string>> calls_;
};

// This builds a getPost answer with post id "1" and a fixed permalink. The title goes into the
// struct as given, and the body is escaped so its markup travels as string text.
std::string PostStruct(const std::string& title, std::string body) {
    // Each '<' becomes "&lt;". The search resumes at the same position, but the replacement holds
    // no '<', so it moves on to the next one; for example, "<p>x</p>" becomes "&lt;p>x&lt;/p>". A
    // '>' is left as it is, which is valid in XML text.
    for (std::size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at))
        body.replace(at, 1, "&lt;");
    return "<struct><member><name>postid</name><value><string>1</string></value></member>"
           "<member><name>title</name><value><string>" +
           title + "</string></value></member><member><name>description</name><value><string>" +
           body +
           "</string></value></member><member><name>permaLink</name><value><string>"
           "http://blog.test/p/1</string></value></member></struct>";
}

// --- The editor
// -----------------------------------------------------------------------------------

class WeblogEditorTest : public ::testing::Test {
protected:
    // Every test starts with one saved account that uploads no pictures. Its id is the editor's
    // default account.
    void SetUp() override { accountId = addAccount(iutNone); }
    // TearDown runs before the members are destroyed, so open editors go while the server and the
    // database still exist.
    void TearDown() override {
        // Menus of an editor are top-level widgets too: find the editors first, then delete.
        QList<QPointer<TWeblogEditorForm>> editors;
        // Editors are gathered into guarded pointers before any is deleted. Deleting one also
        // removes its menus, which are in the same top-level list. A pointer whose editor is
        // already gone reads null, and deleting null does nothing.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TWeblogEditorForm*>(widget))
                editors << editor;
        for (const QPointer<TWeblogEditorForm>& editor : editors)
            delete editor.data();
    }

    // Every account is Custom, with the MetaWeblog API for posting, fetching posts and categories,
    // pointed at this test's server. The default title holds an ampersand for the menu-caption
    // test, and the listening template is used by the now-playing test.
    int addAccount(int uploadType, const std::string& title = "Ann & Bob's weblog") {
        TWeblogAccountSetup setup;
        setup.server = {"127.0.0.1", server.port(), "/xmlrpc", "ann", "secret"};
        setup.blog = {"http://127.0.0.1:" + std::to_string(server.port()) + "/", "1", title};
        setup.weblogTypeId = "Custom";
        setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi =
            "MetaWeblogApi";
        setup.imageUploadType = uploadType;
        setup.currentlyListeningTemplate = "<p>[Listening to: %S by %A]</p>";
        setup.postsToFetch = 0;
        return SaveWeblogAccount(setup);
    }

    // An editor whose questions are answered from `answers` and whose messages are recorded.
    TWeblogEditorForm* openEditor() {
        // The hooks stand in for the editor's dialogs and surroundings, so no window ever waits
        // for a person.
        TWeblogEditorHooks hooks;
        // The editor's question about going offline is answered from the fixture's flag at the
        // moment it is asked.
        hooks.offlineAfterAsking = [this] { return offline; };
        // Each question is recorded, then answered from the front of the queue. An empty queue
        // answers Cancel, so an unplanned question neither blocks the test nor goes unseen.
        hooks.ask = [this](const QString& text, const QString&, QMessageBox::Icon,
                           QMessageBox::StandardButtons) {
            questions << text;
            if (answers.empty())
                return QMessageBox::Cancel;
            QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        };
        hooks.tell = [this](const QString& text, const QString&, QMessageBox::Icon) {
            messages << text;
        };
        // The picture chooser returns picturePath as set by the test. The now-playing hook returns
        // the optional track, and an empty one means no player.
        hooks.chooseLocalPicture = [this] { return picturePath; };
        hooks.nowPlaying = [this] { return track; };
        auto* editor = new TWeblogEditorForm(std::move(hooks));
        editor->show();
        // The editor waits up to a minute for its design page. EXPECT is used rather than ASSERT
        // because a helper returning a value cannot use ASSERT, so the editor comes back either
        // way.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->designReady(); }, 60000));
        return editor;
    }

    // Runs a script in the design page and gives its value as text.
    static QString pageValue(TWeblogEditorForm* editor, const QString& script) {
        // A failed script gives "<failed>", so a comparison with any expected value fails visibly
        // instead of matching an empty result.
        auto value = RunScriptAndWait(editor->designView()->page(), script);
        return value ? value->toString() : QStringLiteral("<failed>");
    }

    // The post is read fresh from the database on each call, so it shows what was stored rather
    // than the editor's copy.
    std::unique_ptr<TBRWeblogPost> storedPost(int id) { return LoadWeblogPost(id); }

    // Members are built in declaration order, so the database fixture exists before SetUp saves
    // the account.
    TReaderFixture fixture;
    WeblogServer server;
    // This stays -1 until SetUp stores the saved account's id.
    int accountId = -1;
    bool offline = false;
    // Answers are used front first, one for each question the editor asks.
    std::deque<QMessageBox::StandardButton> answers;
    QStringList questions;
    QStringList messages;
    QString picturePath;
    std::optional<TNowPlayingTrack> track;
};

// The body mixes escaped text with a picture whose error handler would change the page title if
// scripts of the body ran.
TEST_F(WeblogEditorTest, DesignPageKeepsTheHandedOverTextAndRunsNoScriptOfIt) {
    TWeblogEditorForm* editor = openEditor();
    const QString body = "<p>He said \"hi\" &amp; left</p>"
                         "<img src=\"x\" onerror=\"document.title='ran'\">";
    editor->setInitialContent(body);
    // The quotes and the &amp; entity come back exactly as handed over.
    EXPECT_TRUE(editor->currentContent().contains("He said \"hi\" &amp; left"));
    // The picture's source "x" fails to load, so the 300 ms wait gives its error handler time to
    // run if it could.
    QTest::qWait(300); // time for a picture's error event to fire, were it allowed to
    // A title other than "ran" shows that the onerror handler never ran in the design page.
    EXPECT_NE(pageValue(editor, "document.title"), "ran");

    // The code view shows the body; what is typed there goes back to the design page.
    editor->showView(TWeblogEditorForm::TView::Code);
    EXPECT_TRUE(editor->codeView()->toPlainText().contains("He said"));
    editor->codeView()->setPlainText("<p>plain words</p>");
    editor->showView(TWeblogEditorForm::TView::Design);
    EXPECT_EQ(pageValue(editor, "document.getElementById('morvaneWysiwygPrefix4060f55195949Frame')"
                                ".innerHTML"),
              "<p>plain words</p>");

    // Formatting goes through the page's commands.
    ASSERT_TRUE(editor->runDesignScript(
        "window.getSelection().selectAllChildren("
        "document.getElementById('morvaneWysiwygPrefix4060f55195949Frame'))"));
    // With the whole frame selected, Bold wraps all of its text, so the body becomes a single bold
    // paragraph.
    ASSERT_TRUE(editor->runDesignScript(ExecCommandScript("Bold")));
    EXPECT_EQ(editor->currentContent(), "<p><b>plain words</b></p>");
    // The paragraph style turns that paragraph into a level-two heading.
    ASSERT_TRUE(editor->runDesignScript(SetParagraphStyleScript("Heading 2")));
    EXPECT_TRUE(editor->currentContent().startsWith("<h2>"));
    // A command the page does not know is an error the user sees, not a silent no-op.
    EXPECT_FALSE(editor->runDesignScript(PageDialogScript("alert")));
    EXPECT_TRUE(messages.contains(QString::fromLatin1(kScriptFailed)));
}

// The body carries both a script element and an onerror handler that would set the title.
TEST_F(WeblogEditorTest, PreviewShowsTheBodyWithoutRunningItsScripts) {
    TWeblogEditorForm* editor = openEditor();
    editor->setInitialContent("<h1>Preview me</h1><script>document.title='ran'</script>"
                              "<img src=\"x\" onerror=\"document.title='ran'\">");
    // The spy is made before the view switches, so a previewShown sent at once is not missed.
    QSignalSpy shown(editor, &TWeblogEditorForm::previewShown);
    editor->showView(TWeblogEditorForm::TView::Preview);
    // The preview may take up to 30 s to load; the extra 300 ms gives the failing picture's
    // handler time to fire.
    ASSERT_TRUE(shown.wait(30000));
    QTest::qWait(300);
    // One script returns the text and the title joined by '|'. The text must start with the
    // heading, and the title must not be "ran".
    auto text = RunScriptAndWait(editor->previewView()->page(),
                                 "document.body.innerText + '|' + document.title");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toString().startsWith("Preview me")) << text->toString().toStdString();
    EXPECT_FALSE(text->toString().endsWith("ran"));
    // The preview is written to a file, which exists while the editor is open and is gone once it
    // is deleted.
    const QString file = editor->previewFile();
    EXPECT_TRUE(QFile::exists(file));
    editor->close();
    delete editor;
    EXPECT_FALSE(QFile::exists(file)); // preview files go with the window
}

// The first caption doubles the title's ampersand so the menu shows it rather than taking it as a
// shortcut mark. The panel text further down keeps the single ampersand.
TEST_F(WeblogEditorTest, AccountsMenuShowsTitlesAndTheChosenAccount) {
    const int second = addAccount(iutNone, "Second");
    TWeblogEditorForm* editor = openEditor();
    EXPECT_EQ(editor->accountCaptions(), (QStringList{"Ann && Bob's weblog", "Second"}));
    // The default account is the one SetUp saved. The panel stays empty until an account is
    // picked.
    EXPECT_EQ(editor->accountId(), accountId); // the default account, panel still hidden
    EXPECT_TRUE(editor->accountPanelText().isEmpty());
    editor->selectAccount(second);
    EXPECT_EQ(editor->accountId(), second);
    EXPECT_EQ(editor->accountPanelText(), "This weblog will be posted to Second");
    editor->selectAccount(accountId);
    EXPECT_EQ(editor->accountPanelText(), "This weblog will be posted to Ann & Bob's weblog");
}

TEST_F(WeblogEditorTest, SaveThenPostOnlineThenEditAndPublish) {
    // newPost answers id 41, getPost returns the same title and body as the draft, and editPost
    // reports success.
    server.answer("metaWeblog.newPost", "<string>41</string>");
    server.answer("metaWeblog.getPost", PostStruct("First", "<p>draft body</p>"));
    server.answer("metaWeblog.editPost", "<boolean>1</boolean>");

    TWeblogEditorForm* editor = openEditor();
    editor->titleField()->setText("First");
    editor->setInitialContent("<p>draft body</p>");
    // Saving stores the post here and gives its item id, which stays -1 when nothing was stored.
    ASSERT_TRUE(editor->save());
    const int itemId = editor->postItemId();
    ASSERT_NE(itemId, -1);
    EXPECT_EQ(storedPost(itemId)->status, fisLocalDraft);

    // A guarded pointer turns null once the editor closes and deletes itself after a send.
    QPointer<TWeblogEditorForm> open(editor);
    editor->post();
    // Posting makes exactly one newPost call, and that call's body carries the draft text.
    ASSERT_EQ(server.calls("metaWeblog.newPost").size(), 1u);
    EXPECT_NE(server.calls("metaWeblog.newPost")[0].find("draft body"), std::string::npos);
    // A sent post closes its editor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 5000));
    auto posted = storedPost(itemId);
    // The stored post takes the server id from newPost's answer and the permalink from getPost's
    // permaLink.
    EXPECT_EQ(posted->status, fisPosted);
    EXPECT_EQ(posted->serverPostId, "41");
    EXPECT_EQ(posted->permalink, "http://blog.test/p/1");

    // Edit Item: the stored post comes back with its account fixed; publishing edits it.
    editor = openEditor();
    ASSERT_TRUE(editor->openPost(itemId));
    EXPECT_FALSE(editor->accountsMenuEnabled());
    EXPECT_EQ(editor->titleField()->text(), "First");
    EXPECT_EQ(editor->serverPostId(), "41");
    editor->titleField()->setText("First, edited");
    open = editor;
    // Publishing a post the server already has goes through editPost, never newPost.
    editor->publish();
    ASSERT_EQ(server.calls("metaWeblog.editPost").size(), 1u);
    EXPECT_NE(server.calls("metaWeblog.editPost")[0].find("First, edited"), std::string::npos);
    // No question is asked because getPost still returns the title and body that were sent.
    EXPECT_TRUE(questions.isEmpty()); // the server's copy had not changed
    auto published = storedPost(itemId);
    EXPECT_EQ(published->status, fisPublished);
    EXPECT_EQ(published->title, "First, edited");
    // After a successful publish the last-known server title is cleared, and the permalink stays.
    EXPECT_TRUE(published->originalTitle.empty());
    EXPECT_EQ(published->permalink, "http://blog.test/p/1");
}

// A post the server has keeps the server's date when it is saved or sent again; and a post the
// server took, but that could not be stored here, is edited by the next send, not sent twice.
TEST_F(WeblogEditorTest, APostTheServerHasKeepsItsDateAndIsNeverSentTwice) {
    server.answer("metaWeblog.newPost", "<string>41</string>");
    server.answer("metaWeblog.getPost", PostStruct("First", "<p>body</p>"));
    server.answer("metaWeblog.editPost", "<boolean>1</boolean>");
    // The test uses the same shared connection the editor stores through, so its temporary trigger
    // affects the editor's inserts.
    Connection& db = SharedConnection();
    // The local store refuses the new post once, as a full disk would.
    db.Execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON WeblogPostConfig "
               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    // Only the insert into WeblogPostConfig fails. The server has already accepted the post, and
    // the message says it could not be stored here.
    TWeblogEditorForm* editor = openEditor();
    editor->titleField()->setText("First");
    editor->setInitialContent("<p>body</p>");
    editor->post();
    ASSERT_EQ(server.calls("metaWeblog.newPost").size(), 1u);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains("could not be stored here"))
        << messages.last().toStdString();
    // The editor keeps the server's id 41 in memory after the failed store.
    EXPECT_EQ(editor->serverPostId(), "41");

    // With the trigger dropped, the next send can store the post.
    db.Execute("DROP TRIGGER temp.refuse");
    QPointer<TWeblogEditorForm> open(editor);
    editor->post();
    // Because of that id, the second send becomes an editPost; newPost stays at one call.
    EXPECT_EQ(server.calls("metaWeblog.newPost").size(), 1u) << "sent a second time";
    ASSERT_EQ(server.calls("metaWeblog.editPost").size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 5000));
    // The stored item is found by the server id it was given. QueryInt's result is dereferenced,
    // so a missing row would end the test here.
    const int itemId = static_cast<int>(
        *db.QueryInt("SELECT FeedItemId FROM WeblogPostConfig WHERE ServerPostId = '41'"));

    // The list's date is the server's: an edit saved and published later leaves it.
    db.Execute("UPDATE FeedItem SET PublishedDate = 40000.5 WHERE Id = " + std::to_string(itemId));
    // The published date was set directly in the database above. Saving and then publishing must
    // both leave that value as it is.
    editor = openEditor();
    ASSERT_TRUE(editor->openPost(itemId));
    editor->titleField()->setText("First, edited");
    ASSERT_TRUE(editor->save());
    EXPECT_DOUBLE_EQ(storedPost(itemId)->publishedDate, 40000.5);
    editor->publish();
    EXPECT_EQ(server.calls("metaWeblog.editPost").size(), 2u);
    EXPECT_DOUBLE_EQ(storedPost(itemId)->publishedDate, 40000.5);
}

// Here the server's copy changes after the post is published, so the editor's last-known copy no
// longer matches.
TEST_F(WeblogEditorTest, ChangedServerCopyAsksAndCancelMarksTheConflict) {
    server.answer("metaWeblog.newPost", "<string>7</string>");
    server.answer("metaWeblog.getPost", PostStruct("Mine", "<p>mine</p>"));
    // The helper publishes post 7 and stores it while getPost still returns the matching copy.
    auto result = PublishNewPost(accountId, "Mine", "<p>mine</p>", true, {});
    server.answer("metaWeblog.getPost", PostStruct("Changed elsewhere", "<p>theirs</p>"));

    TWeblogEditorForm* editor = openEditor();
    ASSERT_TRUE(editor->openPost(result.itemId));
    EXPECT_FALSE(editor->conflictShown());
    editor->titleField()->setText("Mine, edited");
    // The only answer queued is Cancel, for the conflict question.
    answers = {QMessageBox::Cancel};
    editor->publish();
    // Exactly one question is asked, and no editPost is made. The editor stays open and shows the
    // conflict.
    EXPECT_EQ(questions, QStringList{QString::fromLatin1(kConflictQuestion)});
    EXPECT_TRUE(server.calls("metaWeblog.editPost").empty());
    EXPECT_TRUE(editor->conflictShown());
    EXPECT_TRUE(editor->isVisible());
    auto stored = storedPost(result.itemId);
    // The stored row is marked as a conflict. It keeps status draft-of-published, the value
    // StatusAfterSave gives for a published post.
    EXPECT_TRUE(stored->isConflict);
    // The save before sending kept the server's title as last known.
    EXPECT_EQ(stored->originalTitle, "Mine");
    EXPECT_EQ(stored->status, fisDraftOfPublished);
}

TEST_F(WeblogEditorTest, OfflineKeepsThePostToBeSentLater) {
    // The offline hook answers true, so every send in this test is stored locally instead.
    offline = true;
    for (bool publish : {true, false}) {
        SCOPED_TRACE(publish ? "publish" : "post");
        messages.clear();
        TWeblogEditorForm* editor = openEditor();
        editor->titleField()->setText("Written on a train");
        editor->setInitialContent("<p>no network</p>");
        QPointer<TWeblogEditorForm> open(editor);
        // The same editor flow runs once for publish and once for post.
        publish ? editor->publish() : editor->post();
        // Each round gets exactly one message, the locally-stored text for its action.
        EXPECT_EQ(messages, QStringList{publish ? kPublishedLocally : kPostedLocally});
        auto rows = LoadAccountPosts(accountId);
        ASSERT_FALSE(rows.empty());
        // Rows from the earlier round are still stored, so the round's row is found by its local
        // status.
        auto stored = std::find_if(rows.begin(), rows.end(), [&](const auto& p) {
            return p->status == (publish ? fisLocalPublished : fisLocalPosted);
        });
        ASSERT_NE(stored, rows.end());
        EXPECT_EQ((*stored)->description, "<p>no network</p>");
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 5000));
    }
    // Neither round reached the server.
    EXPECT_TRUE(server.calls("metaWeblog.newPost").empty());
}

TEST_F(WeblogEditorTest, LocalPictureIsUploadedWhenPublishingAndABrokenUploadSendsNothing) {
    // This second account uploads pictures through newMediaObject; the editor switches to it
    // before inserting.
    const int uploading = addAccount(iutMetaWeblog, "Pictures");
    test::TempDir pictures;
    const std::filesystem::path png = pictures.path() / "my photo.png";
    // The file holds the eight bytes given literally, followed by text. The test relies only on
    // insertPicture accepting it and the upload sending it.
    test::WriteFile(png, std::string("\x89PNG\r\n\x1a\n", 8) + "not much of a picture");
    picturePath = QString::fromStdString(png.string());

    // The failing round runs first, so nothing stored by a successful round can hide its checks.
    for (bool uploadWorks : {false, true}) {
        SCOPED_TRACE(uploadWorks ? "upload works" : "upload fails");
        // A failing upload answers with a fault carrying "disk full"; a working one returns a
        // struct whose url is the media address.
        server.answer("metaWeblog.newMediaObject",
                      uploadWorks ? "<struct><member><name>url</name><value><string>"
                                    "http://blog.test/media/my-photo.png</string></value>"
                                    "</member></struct>"
                                  : "fault:disk full");
        server.answer("metaWeblog.newPost", "<string>9</string>");
        server.answer("metaWeblog.getPost", PostStruct("With a picture", ""));
        messages.clear();
        TWeblogEditorForm* editor = openEditor();
        editor->selectAccount(uploading);
        editor->titleField()->setText("With a picture");
        editor->setInitialContent("<p>Look:</p>");
        // The frame is focused so the inserted picture goes into the body.
        ASSERT_TRUE(editor->runDesignScript(
            "document.getElementById('morvaneWysiwygPrefix4060f55195949Frame').focus()"));
        editor->insertPicture();
        const QString before = editor->currentContent();
        // Before publishing, the body points at the local file through a file address.
        ASSERT_TRUE(before.contains("src=\"file:///")) << before.toStdString();
        QPointer<TWeblogEditorForm> open(editor);
        editor->publish();
        // After a failed upload nothing is posted or stored. The single message starts with
        // kPictureNotUploaded and carries the server's fault text, and the editor stays open.
        if (!uploadWorks) {
            EXPECT_TRUE(server.calls("metaWeblog.newPost").empty());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(kPictureNotUploaded));
            EXPECT_TRUE(messages[0].contains("disk full"));
            EXPECT_TRUE(LoadAccountPosts(uploading).empty());
            ASSERT_FALSE(open.isNull());
            EXPECT_TRUE(editor->isVisible());
            // The failing round's editor stays open; TearDown deletes it.
            continue;
        }
        ASSERT_EQ(server.calls("metaWeblog.newPost").size(), 1u);
        const std::string sent = server.calls("metaWeblog.newPost")[0];
        // After a successful upload, the sent body has the media address in place of every file
        // address.
        EXPECT_NE(sent.find("http://blog.test/media/my-photo.png"), std::string::npos);
        EXPECT_EQ(sent.find("file:"), std::string::npos);
        auto posts = LoadAccountPosts(uploading);
        // Only the working round stored a post for this account.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_NE(posts[0]->description.find("http://blog.test/media/my-photo.png"),
                  std::string::npos);
    }
}

// A small real picture in the folder.
QString WritePicture(const std::filesystem::path& file) {
    // The picture is a real 4 by 3 PNG, so a loaded copy reports a natural width of 4.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    const QString path = QString::fromStdString(file.string());
    // EXPECT is used because the helper returns a value. A failed save shows up as a failure but
    // still returns the path.
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

TEST_F(WeblogEditorTest, OnlyInsertedPicturesAreUploadedAndOthersAreAskedForByName) {
    const int uploading = addAccount(iutMetaWeblog, "Pictures");
    test::TempDir home;
    const QString inserted = WritePicture(home.path() / "inserted.png");
    const QString hidden = WritePicture(home.path() / "private.png");
    picturePath = inserted;
    server.answer("metaWeblog.newMediaObject", "<struct><member><name>url</name><value><string>"
                                               "http://blog.test/media/up.png</string></value>"
                                               "</member></struct>");
    server.answer("metaWeblog.newPost", "<string>12</string>");
    server.answer("metaWeblog.getPost", PostStruct("Quoted", ""));
    // A body handed over from elsewhere, with a picture from the disk nobody inserted here.
    const QString quoted = "<p>Quoted from a page</p><img src=\"" +
                           QUrl::fromLocalFile(hidden).toString(QUrl::FullyEncoded) +
                           "\" style=\"display:none\">";

    // The same flow runs with No, then Yes, as the answer to the question about the picture nobody
    // inserted.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::No ? "No" : "Yes");
        // Each round clears the recorded calls, questions and messages, so its counts are its own;
        // the server's answers stay.
        server.clear();
        questions.clear();
        messages.clear();
        TWeblogEditorForm* editor = openEditor();
        editor->selectAccount(uploading);
        editor->titleField()->setText("Quoted");
        editor->setInitialContent(quoted);
        // getElementById is called from Document.prototype with the document as its receiver,
        // rather than looked up on the document object.
        ASSERT_TRUE(editor->runDesignScript("Document.prototype.getElementById.call(document, "
                                            "'morvaneWysiwygPrefix4060f55195949Frame').focus()"));
        editor->insertPicture();
        // A single answer is queued for the single question expected.
        answers = {answer};
        QPointer<TWeblogEditorForm> open(editor);
        editor->publish();

        // One question, naming the file that was not inserted, and only that one.
        EXPECT_EQ(questions.size(), 1);
        // The question names the hidden file and never the one inserted in this editor.
        EXPECT_TRUE(questions.join('\n').contains(hidden)) << questions.join('\n').toStdString();
        EXPECT_FALSE(questions.join('\n').contains(inserted)) << questions.join('\n').toStdString();
        // The helper counts the upload calls whose body contains the given file name.
        const std::vector<std::string> uploads = server.calls("metaWeblog.newMediaObject");
        auto uploaded = [&](const char* name) {
            return std::count_if(uploads.begin(), uploads.end(), [&](const std::string& call) {
                return call.find(name) != std::string::npos;
            });
        };
        // The inserted picture is uploaded once in both rounds, whatever the answer.
        EXPECT_EQ(uploaded("inserted.png"), 1);
        // On No the hidden file is not uploaded and nothing is posted. The message starting
        // kPicturesKeptLocal names the file, the editor stays open, and it is deleted here before
        // the next round opens another.
        if (answer == QMessageBox::No) {
            EXPECT_EQ(uploaded("private.png"), 0);
            EXPECT_TRUE(server.calls("metaWeblog.newPost").empty());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(kPicturesKeptLocal));
            EXPECT_TRUE(messages[0].contains(hidden));
            EXPECT_FALSE(open.isNull());
            delete editor;
            continue;
        }
        // On Yes the hidden file is uploaded too, and the sent post keeps no file address.
        EXPECT_EQ(uploaded("private.png"), 1);
        ASSERT_EQ(server.calls("metaWeblog.newPost").size(), 1u);
        EXPECT_EQ(server.calls("metaWeblog.newPost")[0].find("file:"), std::string::npos);
    }
}

// The body holds inputs with the page's own prefix as name and id, a form, and pictures named
// after document properties.
TEST_F(WeblogEditorTest, ABodyNamingThePagesOwnFieldsStillReadsBackTheUsersEdit) {
    server.answer("metaWeblog.newPost", "<string>3</string>");
    server.answer("metaWeblog.getPost", PostStruct("Edited", ""));
    TWeblogEditorForm* editor = openEditor();
    editor->titleField()->setText("Edited");
    // Elements named as the page's own field and as the document's methods it uses.
    const QString body = QStringLiteral(
        "<p>Original text</p>"
        "<input name=\"morvaneWysiwygPrefix4060f55195949\" value=\"stale\">"
        "<input id=\"morvaneWysiwygPrefix4060f55195949\" value=\"stale\">"
        "<form name=\"mainForm\"></form><img name=\"getElementById\" src=\"data:,\">"
        "<img name=\"execCommand\" src=\"data:,\"><img name=\"activeElement\" src=\"data:,\">");
    // The appended paragraph goes into the element with class surface, the page's editing area.
    editor->setInitialContent(body);
    // The user writes on at the end of the body: what is read back is the edit.
    ASSERT_TRUE(
        editor->runDesignScript("document.querySelector('.surface').appendChild("
                                "document.createElement('p')).textContent = 'Added by the user'"));
    // Both the handed-over text and the user's added paragraph are read back.
    QString read = editor->currentContent();
    EXPECT_TRUE(read.contains("Original text")) << read.toStdString();
    EXPECT_TRUE(read.contains("Added by the user")) << read.toStdString();

    // The page's formatting commands still work beside those names.
    ASSERT_TRUE(editor->runDesignScript(
        "(function () { var s = document.querySelector('.surface'); s.focus();"
        " window.getSelection().selectAllChildren(s); window.getSelection().collapseToEnd(); "
        "})()"));
    // With the selection collapsed to the end of the surface, insertText appends ", typed" to the
    // last paragraph.
    EXPECT_TRUE(editor->runDesignScript(ExecCommandWithValueScript("insertText", ", typed")));
    read = editor->currentContent();
    EXPECT_TRUE(read.contains("Added by the user, typed")) << read.toStdString();

    // What is published is the edit.
    editor->publish();
    // The newPost body carries the user's edit.
    ASSERT_EQ(server.calls("metaWeblog.newPost").size(), 1u);
    EXPECT_NE(server.calls("metaWeblog.newPost")[0].find("Added by the user"), std::string::npos);
}

TEST_F(WeblogEditorTest, PagesComeFromTheProgramsSchemeAndReadNoLocalFile) {
    test::TempDir home;
    const QString inserted = WritePicture(home.path() / "inserted.png");
    const QString other = WritePicture(home.path() / "other.png");
    test::WriteFile(home.path() / "secret.txt", "secret");
    picturePath = inserted;
    const int uploading = addAccount(iutMetaWeblog, "Pictures");

    TWeblogEditorForm* editor = openEditor();
    editor->selectAccount(uploading);
    // The design page is loaded from the brontle-page scheme, and its setting for file-URL access
    // is off.
    const QUrl page = editor->designView()->page()->url();
    EXPECT_EQ(page.scheme(), "brontle-page") << page.toString().toStdString();
    EXPECT_FALSE(editor->designView()->page()->settings()->testAttribute(
        QWebEngineSettings::LocalContentCanAccessFileUrls));

    // A picture of the body from the disk does not show; the one the user inserts does, and
    // the body keeps its file address.
    editor->setInitialContent("<p>x</p><img id=\"other\" src=\"" +
                              QUrl::fromLocalFile(other).toString(QUrl::FullyEncoded) + "\">");
    // The surface is focused so the inserted picture goes into the body.
    ASSERT_TRUE(editor->runDesignScript("document.querySelector('.surface').focus()"));
    editor->insertPicture();
    // The script returns 'none' with no matching picture, '' while it is still loading, and its
    // natural width once settled. The wait retries for up to 20 s until the answer is not empty,
    // so "0" means the load finished without a picture.
    auto loaded = [&](const QString& selector) {
        const QString script = "(function () { var i = document.querySelector('" + selector +
                               "'); return !i ? 'none' : !i.complete ? '' : "
                               "String(i.naturalWidth); })()";
        QString value;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                value = pageValue(editor, script);
                return !value.isEmpty();
            },
            20000));
        return value;
    };
    // The body's own file picture settles at width 0. The inserted one shows at width 4, while the
    // body text still carries its file address.
    EXPECT_EQ(loaded("img#other"), "0");
    EXPECT_EQ(loaded("img:not(#other)"), "4");
    EXPECT_TRUE(editor->currentContent().contains(
        "src=\"" + QUrl::fromLocalFile(inserted).toString(QUrl::FullyEncoded) + "\""));

    // Nor can the page's script read a local file.
    ASSERT_TRUE(editor->runDesignScript(
        "(fetch(" +
        JavaScriptString(
            QUrl::fromLocalFile(QString::fromStdString((home.path() / "secret.txt").string()))
                .toString()) +
        ").then(function (r) { return r.text(); }).then("
        "function (t) { window.probe = 'read:' + t; }, function () { window.probe = 'refused'; }),"
        " 1)"));
    // The fetch result is stored in window.probe, and the trailing ", 1" gives the script the
    // value 1 rather than the pending promise. The wait polls for up to 20 s until the probe is
    // set.
    QString probe;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            probe = pageValue(editor, "window.probe || ''");
            return !probe.isEmpty();
        },
        20000));
    // The fetch of the local file was refused, not read.
    EXPECT_EQ(probe, "refused");

    // The preview, too, comes from the scheme.
    QSignalSpy shown(editor, &TWeblogEditorForm::previewShown);
    // The preview page comes from the same scheme, with the same setting off.
    editor->showView(TWeblogEditorForm::TView::Preview);
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(editor->previewView()->page()->url().scheme(), "brontle-page");
    EXPECT_FALSE(editor->previewView()->page()->settings()->testAttribute(
        QWebEngineSettings::LocalContentCanAccessFileUrls));
}

TEST(WeblogEditorPictures, OnlyChosenFilesAreServedAndOnlyByTheirKeys) {
    test::TempDir home;
    const QString chosen = WritePicture(home.path() / "chosen.png");
    // The same file is registered twice to compare the two addresses it gets.
    const QUrl first = PictureAddressOfChosenFile(chosen);
    const QUrl second = PictureAddressOfChosenFile(chosen);
    EXPECT_EQ(first.scheme(), "brontle-page");
    EXPECT_EQ(first.host(), "pictures");
    // Each registration gives a new address under the pictures host.
    EXPECT_NE(first, second); // a new key each time: none can be guessed from another
    // An address resolves back to the chosen file.
    EXPECT_EQ(ResolvePageFile(first), chosen);
    // Three addresses must resolve to nothing: a key-shaped string never handed out, the host with
    // no key, and an encoded step to the parent folder.
    for (const char* other :
         {"brontle-page://pictures/0123456789abcdef0123456789abcdef", "brontle-page://pictures/",
          "brontle-page://pictures/..%2Fchosen.png"})
        EXPECT_FALSE(ResolvePageFile(QUrl(QString::fromLatin1(other)))) << other;
    // A valid key under another host resolves to nothing; only the pictures host serves chosen
    // files.
    QUrl elsewhere = first;
    elsewhere.setHost("pages");
    EXPECT_FALSE(ResolvePageFile(elsewhere));
}

TEST_F(WeblogEditorTest, NowPlayingAppendsTheAccountsTemplateOrNothing) {
    TWeblogEditorForm* editor = openEditor();
    editor->selectAccount(accountId);
    editor->setInitialContent("<p>Tonight</p>");
    // With no track, nothing is appended.
    editor->insertNowPlaying(); // no player: the body stays as it is
    EXPECT_EQ(editor->currentContent(), "<p>Tonight</p>");
    // The account's template fills %S with the song and %A with the artist. The ampersand is
    // escaped, and the result is appended after the existing body.
    track = TNowPlayingTrack{"", "Nina & Co", "Song", ""};
    editor->insertNowPlaying();
    EXPECT_EQ(editor->currentContent(),
              "<p>Tonight</p><p>[Listening to: Song by Nina &amp; Co]</p>");
}

TEST_F(WeblogEditorTest, ClosingAsksOnlyAfterChanges) {
    TWeblogEditorForm* untouched = openEditor();
    QPointer<TWeblogEditorForm> first(untouched);
    // An editor with no changes closes without asking.
    EXPECT_TRUE(untouched->close());
    EXPECT_TRUE(questions.isEmpty());

    TWeblogEditorForm* editor = openEditor();
    editor->titleField()->setText("Typed");
    // Cancel keeps a changed editor open, and close returns false.
    answers = {QMessageBox::Cancel};
    EXPECT_FALSE(editor->close());
    EXPECT_EQ(questions, QStringList{QString::fromLatin1(kSaveChangesQuestion)});
    // Yes saves the post as a local draft and then lets the window close.
    answers = {QMessageBox::Yes};
    EXPECT_TRUE(editor->close());
    auto posts = LoadAccountPosts(accountId);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]->title, "Typed");
    EXPECT_EQ(posts[0]->status, fisLocalDraft);
}

TEST_F(WeblogEditorTest, WebPicturesOfAnOpenedPostShowInDesignAndPreviewButItsScriptsDoNot) {
    test::TempDir home;
    QFile png(WritePicture(home.path() / "pic.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const std::string bytes = png.readAll().toStdString();
    // A second local server serves the PNG's bytes, so the picture's web address points at
    // 127.0.0.1.
    LocalHttpServer pictures;
    pictures.Get("/pic.png", [bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, "image/png");
    });
    server.answer("metaWeblog.newPost", "<string>41</string>");
    server.answer("metaWeblog.getPost", PostStruct("Pictured", "<p>x</p>"));
    TWeblogEditorForm* editor = openEditor();
    editor->titleField()->setText("Pictured");
    editor->setInitialContent("<p>x</p><img id=\"web\" src=\"" +
                              QString::fromStdString(pictures.Url("/pic.png")) +
                              "\"><script>document.title='ran'</script>");
    // The post is saved for its item id and then published; a successful publish closes the
    // editor.
    ASSERT_TRUE(editor->save());
    const int itemId = editor->postItemId();
    QPointer<TWeblogEditorForm> open(editor);
    editor->publish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 5000));
    // Opened again as the list opens it: before its design page has loaded.
    editor = new TWeblogEditorForm;
    editor->show();
    ASSERT_TRUE(editor->openPost(itemId));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->designReady(); }, 60000));
    // The stored body keeps the picture's web address.
    EXPECT_TRUE(
        editor->currentContent().contains(QString::fromStdString(pictures.Url("/pic.png"))));
    // The picture's width once it has settled ("0" when it was refused).
    auto width = [](QWebEnginePage* page) {
        // As above, the wait treats '' as still loading and returns the settled width, with "0"
        // for a refused picture.
        QString value;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto answer = RunScriptAndWait(
                    page, "(function () { var i = document.querySelector('img'); return !i ? "
                          "'none' : !i.complete ? '' : String(i.naturalWidth); })()");
                value = answer ? answer->toString() : QString();
                return !value.isEmpty();
            },
            20000));
        return value;
    };
    // The web picture loads at width 4 in the design page, while the body's script leaves the
    // title alone.
    EXPECT_EQ(width(editor->designView()->page()), "4");
    EXPECT_NE(pageValue(editor, "document.title"), "ran");

    QSignalSpy shown(editor, &TWeblogEditorForm::previewShown);
    editor->showView(TWeblogEditorForm::TView::Preview);
    ASSERT_TRUE(shown.wait(30000));
    // The preview also shows the picture, and the script does not set the title there either.
    EXPECT_EQ(width(editor->previewView()->page()), "4");
    auto title = RunScriptAndWait(editor->previewView()->page(), "document.title");
    ASSERT_TRUE(title);
    EXPECT_NE(title->toString(), "ran");
}

TEST_F(WeblogEditorTest, PageQuestionsCarryTheCommandsCaption) {
    std::vector<QStringList> asked;
    TWeblogEditorHooks hooks;
    // The text question's caption, prompt and preset are recorded, and the answer is always the
    // same link.
    hooks.askText = [&](const QString& caption, const QString& question, const QString& preset) {
        asked.push_back({caption, question, preset});
        return std::optional<QString>("http://link.test/");
    };
    hooks.tell = [this](const QString& text, const QString&, QMessageBox::Icon) {
        messages << text;
    };
    auto* editor = new TWeblogEditorForm(std::move(hooks));
    editor->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->designReady(); }, 60000));
    editor->setInitialContent("<p>words</p>");
    ASSERT_TRUE(editor->runDesignScript("window.getSelection().selectAllChildren("
                                        "document.querySelector('.surface p'))"));
    // The Create Link menu entry is found by its object name.
    auto* link = editor->findChild<QAction*>("mnuFormattingwysiwygCreateLink");
    ASSERT_TRUE(link);
    link->trigger();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (QStringList{"Insert Hyperlink", "Hyperlink address:", "http://"}));
    EXPECT_TRUE(editor->currentContent().contains("<a href=\"http://link.test/\">words</a>"))
        << editor->currentContent().toStdString();
    // The tell hook received no message, so the link command raised no error.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WeblogEditorTest, HelpAboutAndNewItemCommandsAct) {
    std::vector<std::string> topics;
    // The help opener records topics, and is reset right after the help command so later tests get
    // the default opener back.
    SetHelpTopicOpener([&](QWidget*, std::string_view topic) { topics.emplace_back(topic); });
    int abouts = 0;
    TWeblogEditorHooks hooks;
    hooks.showAbout = [&] { ++abouts; };
    auto* editor = new TWeblogEditorForm(std::move(hooks));
    editor->show();
    // The editor's help opens the "posting" topic.
    editor->findChild<QAction*>("mnuHelpHelp")->trigger();
    SetHelpTopicOpener({});
    EXPECT_EQ(topics, std::vector<std::string>{"posting"});
    editor->findChild<QAction*>("mnuHelpAbout")->trigger();
    EXPECT_EQ(abouts, 1);

    editor->titleField()->setText("Mine");
    // New opens another editor with an empty title, and this editor keeps its own text.
    editor->findChild<QAction*>("mnuFileNew")->trigger();
    TWeblogEditorForm* opened = nullptr;
    // The new editor is the top-level editor other than the current one.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* other = qobject_cast<TWeblogEditorForm*>(widget); other && other != editor)
            opened = other;
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(opened->titleField()->text().isEmpty());
    EXPECT_EQ(editor->titleField()->text(), "Mine");
}

TEST_F(WeblogEditorTest, PanelNamesTheAccountFromTheMenuAndOfAnOpenedPost) {
    const int second = addAccount(iutNone, "Second");
    TWeblogEditorForm* editor = openEditor();
    // The menu's entry of the account already chosen names it too.
    QAction* first = nullptr;
    // The entry for the chosen account is the checkable action whose data is that account's id.
    for (QAction* action : editor->findChildren<QAction*>())
        if (action->data().toInt() == accountId && action->isCheckable())
            first = action;
    ASSERT_TRUE(first);
    // Triggering the entry already chosen still fills the panel and leaves the entry checked.
    first->trigger();
    EXPECT_EQ(editor->accountPanelText(), "This weblog will be posted to Ann & Bob's weblog");
    EXPECT_TRUE(first->isChecked());

    editor->selectAccount(second);
    editor->titleField()->setText("On the second");
    editor->setInitialContent("<p>b</p>");
    ASSERT_TRUE(editor->save());
    const int itemId = editor->postItemId();
    // The editor is deleted after the save, so the post is opened from the database alone.
    delete editor;

    editor = openEditor();
    ASSERT_TRUE(editor->openPost(itemId));
    // The opened post brings back its own account, and the panel names it.
    EXPECT_EQ(editor->accountId(), second);
    EXPECT_EQ(editor->accountPanelText(), "This weblog will be posted to Second");
}

TEST(WeblogEditorPlacement, WindowsFitWhollyOnTheScreensFreeArea) {
    // The free area starts at x 1920 and is 1280 wide and 1000 high.
    const QRect screen(1920, 0, 1280, 1000); // a second screen right of the first
    struct Case {
        QRect wanted, expected;
    };
    // Centring works out to x = 1920 + (1280 - 800) / 2 = 2160 and y = 0 + (1000 - 600) / 2 = 200.
    // The partly-off case ends at 3800, past the area's edge at 3200, so it is centred too. A
    // window larger than the area in both directions takes the whole area.
    const Case cases[] = {
        {{2000, 100, 800, 600}, {2000, 100, 800, 600}},   // fits: stays
        {{0, 0, 800, 600}, {2160, 200, 800, 600}},        // on another screen: centred here
        {{3000, 700, 800, 600}, {2160, 200, 800, 600}},   // partly off: centred
        {{1900, -50, 2000, 1400}, {1920, 0, 1280, 1000}}, // too large: the whole area
    };
    for (const Case& c : cases)
        EXPECT_EQ(FittedWindowGeometry(c.wanted, screen), c.expected) << c.wanted.x();
    // An empty screen rectangle leaves the wanted geometry as it is.
    EXPECT_EQ(FittedWindowGeometry({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10));
}

TEST_F(WeblogEditorTest, EditorOpensInsideTheScreensFreeArea) {
    auto* editor = new TWeblogEditorForm;
    // The editor is placed when constructed, before being shown, inside the primary screen's
    // available area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(editor->geometry()))
        << editor->geometry().x() << "," << editor->geometry().y() << " "
        << editor->geometry().width() << "x" << editor->geometry().height() << " in "
        << area.width() << "x" << area.height();
    delete editor;
}

} // namespace
} // namespace brontle
