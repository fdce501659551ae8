// The weblog editor against a real WordPress on 127.0.0.1: a post with a picture from the disk is
// written and published in the editor and shows on the weblog's public page with its picture;
// then the post is changed both here and on the server, and each way out of the conflict, taken
// from the editor's conflict panel, leaves the two copies agreeing.
//
// Every test of test_app runs in a process of its own, and the peer takes a while to start: the
// whole round trip is therefore one test, with one peer for the process.
#include "AppTestSupport.h"
#include "app/WeblogEditorForm.h"
#include "app/WeblogEditorPages.h"
#include "dialogs/FormResolveConflict.h"
#include "retrieval/BRHttpClient.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogPost.h"
#include "weblog/BRWeblogSync.h"
#include "weblog/BRXmlRpcClient.h"
#include "weblog/wordpress/WordPressPeer.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::WordPressPeer;

class WeblogEditorWordPressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = std::make_unique<WordPressPeer>(); }
    static void TearDownTestSuite() { peer_.reset(); }

    void SetUp() override {
        if (!peer_->Running()) {
            if (test::PeersRequired())
                FAIL() << peer_->Error();
            GTEST_SKIP() << peer_->Error();
        }
        fixture_ = std::make_unique<TReaderFixture>();
        const TXmlRpcEndpoint endpoint = Endpoint();
        TWeblogAccountSetup setup;
        setup.server = {endpoint.host, endpoint.port, endpoint.rpcPath, peer_->User(),
                        peer_->Password()};
        setup.blog = {peer_->HomeUrl(), peer_->Value("WP_PEER_BLOGID"), "Peer Weblog"};
        setup.weblogTypeId = "WordPress";
        setup.imageUploadType = iutMetaWeblog;
        setup.postsToFetch = 0;
        accountId_ = SaveWeblogAccount(setup);
        ASSERT_GT(accountId_, 0);
    }
    void TearDown() override {
        QList<QPointer<TWeblogEditorForm>> editors;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TWeblogEditorForm*>(widget))
                editors << editor;
        for (const QPointer<TWeblogEditorForm>& editor : editors)
            delete editor.data();
        fixture_.reset();
    }

    TXmlRpcEndpoint Endpoint() const { return TXmlRpcEndpoint::FromUrl(peer_->XmlRpcUrl()); }

    TXmlRpcValue ServerCall(const std::string& method, std::vector<TXmlRpcValue> params) {
        TXmlRpcResponse response = PerformXmlRpcCall(Endpoint(), method, params, {});
        EXPECT_FALSE(response.isFault) << method << ": " << response.faultString;
        return response.value;
    }
    std::vector<TXmlRpcValue> Credentials(const std::string& postId) {
        return {TXmlRpcValue::String(postId), TXmlRpcValue::String(peer_->User()),
                TXmlRpcValue::String(peer_->Password())};
    }
    TXmlRpcValue ServerPost(const std::string& postId) {
        return ServerCall("metaWeblog.getPost", Credentials(postId));
    }
    // Somebody else changes the title on the server, keeping the post published.
    void EditTitleOnServer(const std::string& postId, const std::string& title) {
        auto params = Credentials(postId);
        params.push_back(TXmlRpcValue::Struct().Add("title", TXmlRpcValue::String(title)));
        params.push_back(TXmlRpcValue::Boolean(true));
        ServerCall("metaWeblog.editPost", params);
    }

    static THttpResponse Fetch(const std::string& url) {
        THttpClient http;
        THttpRequest request;
        request.url = url;
        return http.Perform(request);
    }

    // An editor that answers no question (Cancel), records its messages, takes `picture_` as
    // the picture the user chooses and settles conflicts through the Resolve Conflict dialog
    // with `action_`.
    TWeblogEditorForm* OpenEditor() {
        TWeblogEditorHooks hooks;
        hooks.offlineAfterAsking = [] { return false; };
        hooks.ask = [this](const QString& text, const QString&, QMessageBox::Icon,
                           QMessageBox::StandardButtons) {
            questions_ << text;
            return QMessageBox::Cancel;
        };
        hooks.tell = [this](const QString& text, const QString&, QMessageBox::Icon) {
            messages_ << text;
        };
        hooks.chooseLocalPicture = [this] { return picture_; };
        hooks.resolveConflict = [this](int postItemId) {
            TResolveConflictForm form(nullptr, postItemId);
            form.setMessageReporter([this](const std::string& message) {
                messages_ << QString::fromStdString(message);
            });
            form.runAction(action_);
            return form.resolved();
        };
        auto* editor = new TWeblogEditorForm(std::move(hooks));
        editor->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->designReady(); }, 60000));
        return editor;
    }

    static std::unique_ptr<WordPressPeer> peer_;
    std::unique_ptr<TReaderFixture> fixture_;
    int accountId_ = -1;
    QString picture_;
    TConflictAction action_ = TConflictAction::Publish;
    QStringList questions_;
    QStringList messages_;
};

std::unique_ptr<WordPressPeer> WeblogEditorWordPressTest::peer_;

TEST_F(WeblogEditorWordPressTest, PublishedPostShowsWithItsPictureAndEachConflictWaySettles) {
    // --- Written and published in the editor, with a picture from the disk.
    test::TempDir pictures;
    const std::filesystem::path png = pictures.path() / "harbour gull.png";
    QImage gull(3, 2, QImage::Format_RGB32);
    gull.fill(QColor(200, 210, 220));
    ASSERT_TRUE(gull.save(QString::fromStdString(png.string()), "PNG"));
    picture_ = QString::fromStdString(png.string());

    TWeblogEditorForm* editor = OpenEditor();
    editor->selectAccount(accountId_);
    editor->titleField()->setText(QString::fromUtf8("Gull at the harbour (M\xC3\xB6we)"));
    editor->setInitialContent(QStringLiteral("<p>A gull watched the ferry come in.</p>"));
    ASSERT_TRUE(editor->runDesignScript(
        "document.getElementById('morvaneWysiwygPrefix4060f55195949Frame').focus()"));
    editor->insertPicture();
    ASSERT_TRUE(editor->currentContent().contains("src=\"file:///"));
    editor->publish();
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();

    const int itemId = editor->postItemId();
    auto published = LoadWeblogPost(itemId);
    ASSERT_TRUE(published);
    const std::string serverId = published->serverPostId;
    EXPECT_EQ(published->status, fisPublished);
    ASSERT_FALSE(serverId.empty());
    EXPECT_EQ(published->description.find("file:"), std::string::npos) << published->description;

    // The public page carries the text and the uploaded picture, which is the user's file.
    const TXmlRpcValue sent = ServerPost(serverId);
    EXPECT_EQ(sent.Member("post_status").AsText(), "publish");
    const std::string link = sent.Member("permaLink").AsText();
    ASSERT_FALSE(link.empty());
    const THttpResponse page = Fetch(link);
    ASSERT_EQ(page.status, 200) << link;
    EXPECT_NE(page.body.find("Gull at the harbour (M\xC3\xB6we)"), std::string::npos);
    EXPECT_NE(page.body.find("A gull watched the ferry come in."), std::string::npos);
    static const QRegularExpression uploaded(
        QStringLiteral(R"re(<img[^>]*src="([^"]*/wp-content/uploads/[^"]*\.png)")re"));
    const QRegularExpressionMatch picture = uploaded.match(QString::fromStdString(page.body));
    ASSERT_TRUE(picture.hasMatch()) << page.body;
    const THttpResponse image = Fetch(picture.captured(1).toStdString());
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, test::ReadFile(png));
    editor->close();

    // --- Changed on both sides, found in conflict by Synchronise, settled from the editor.
    struct Way {
        TConflictAction action;
        const char* name;
        TBRFeedItemStatus status; // the post's status once settled
        bool localWins;           // whose title both copies end with
        const char* serverStatus; // WordPress' post_status afterwards (the server edit publishes)
    };
    const Way ways[] = {
        {TConflictAction::Publish, "publish", fisPublished, true, "publish"},
        {TConflictAction::Post, "post", fisPosted, true, "draft"},
        {TConflictAction::Refresh, "refresh", fisNotSure, false, "publish"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string localTitle = std::string("Edited here before ") + way.name;
        const std::string serverTitle = std::string("Edited on the server before ") + way.name;
        messages_.clear();
        questions_.clear();

        editor = OpenEditor();
        ASSERT_TRUE(editor->openPost(itemId));
        editor->titleField()->setText(QString::fromStdString(localTitle));
        ASSERT_TRUE(editor->save());
        editor->close();
        EditTitleOnServer(serverId, serverTitle);

        const TSynchroniseResult synchronised = SynchronisePosts({itemId}, 1, -1);
        EXPECT_TRUE(synchronised.error.empty()) << synchronised.error;
        ASSERT_TRUE(synchronised.conflict);
        // Nothing was sent: the server keeps its own edit.
        EXPECT_EQ(ServerPost(serverId).Member("title").AsText(), serverTitle);

        editor = OpenEditor();
        ASSERT_TRUE(editor->openPost(itemId));
        ASSERT_TRUE(editor->conflictShown());
        QPointer<TWeblogEditorForm> open(editor);
        action_ = way.action;
        editor->resolveConflict();
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
        // Settled: the editor closed without asking to save.
        EXPECT_TRUE(open.isNull() || !open->isVisible());
        EXPECT_TRUE(questions_.isEmpty());

        auto settled = LoadWeblogPost(itemId);
        ASSERT_TRUE(settled);
        EXPECT_FALSE(settled->isConflict);
        EXPECT_EQ(settled->status, way.status);
        const std::string agreed = way.localWins ? localTitle : serverTitle;
        EXPECT_EQ(settled->title, agreed);
        const TXmlRpcValue onServer = ServerPost(serverId);
        EXPECT_EQ(onServer.Member("title").AsText(), agreed);
        EXPECT_EQ(onServer.Member("post_status").AsText(), way.serverStatus);
        // The picture stays on the web in both copies.
        EXPECT_NE(onServer.Member("description").AsText().find("/wp-content/uploads/"),
                  std::string::npos);
        EXPECT_EQ(settled->description.find("file:"), std::string::npos);

        EXPECT_FALSE(SynchronisePosts({itemId}, 1, -1).conflict);
    }
}

} // namespace
} // namespace brontle
