// A picture of the weblog editor with a post being written, for the README and for review.
// scripts/editor-screenshot.sh runs this test under Xvfb with BRONTLE_EDITOR_SCREENSHOT set to
// the file to write; without that variable the test has nothing to do and skips.
#include "AppTestSupport.h"
#include "app/WeblogEditorForm.h"
#include "support/LocalHttpServer.h"
#include "weblog/BRWeblogAccounts.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace brontle {
namespace {

const char kPostBody[] =
    "<h2>Low tide at the harbour</h2>"
    "<p>The gulls came in early this morning, long before the <b>first ferry</b>. Three of "
    "them kept to the pier, the rest worked the <i>mud flats</i> by the slipway.</p>"
    "<ul><li>Herring gulls: 14</li><li>Black-headed gulls: 6</li><li>One lone eider</li></ul>"
    "<blockquote>Counted from the harbour wall, 7:40 to 8:15.</blockquote>"
    "<p>More after the evening tide.</p>";

const char kCategories[] =
    "<value><struct><member><name>categoryId</name><value><string>2</string></value></member>"
    "<member><name>description</name><value><string>Birds</string></value></member></struct>"
    "</value><value><struct><member><name>categoryId</name><value><string>3</string></value>"
    "</member><member><name>description</name><value><string>Coast</string></value></member>"
    "</struct></value>";

TEST(WeblogEditorScreenshot, PostBeingWritten) {
    const char* target = std::getenv("BRONTLE_EDITOR_SCREENSHOT");
    if (target == nullptr || *target == '\0')
        GTEST_SKIP() << "set BRONTLE_EDITOR_SCREENSHOT to the PNG file to write";

    test::TReaderFixture fixture;
    // The account's server: asked for its categories when the account is added, and for
    // nothing else (every other call gets an empty list).
    test::LocalHttpServer server;
    server.Post("/xmlrpc", [](const httplib::Request& request, httplib::Response& response) {
        const bool categories =
            request.body.find("<methodName>metaWeblog.getCategories<") != std::string::npos;
        response.set_content(
            std::string("<?xml version=\"1.0\"?><methodResponse><params><param><value><array>"
                        "<data>") +
                (categories ? kCategories : "") +
                "</data></array></value></param></params>"
                "</methodResponse>",
            "text/xml");
    });
    const std::string home = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    TWeblogAccountSetup setup;
    setup.server = {"127.0.0.1", server.port(), "/xmlrpc", "ann", "not used"};
    setup.blog = {home, "1", "Harbour Notes"};
    setup.weblogTypeId = "Custom";
    setup.customPostApi = setup.customGetPostsApi = setup.customGetCategoriesApi = "MetaWeblogApi";
    setup.postsToFetch = 0;
    const int accountId = SaveWeblogAccount(setup);
    ASSERT_GT(accountId, 0);

    TWeblogEditorHooks hooks;
    hooks.chooseCategories = [](int, TCategorySelection& chosen) {
        chosen = {{"2", "3"}, {"Birds", "Coast"}};
        return true;
    };
    TWeblogEditorForm editor(std::move(hooks));
    editor.resize(1000, 680);
    editor.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.designReady(); }, 60000));
    editor.selectAccount(accountId);
    editor.titleField()->setText(QStringLiteral("Gulls at low tide"));
    editor.setInitialContent(QString::fromUtf8(kPostBody));
    editor.chooseCategories();
    QTest::qWait(1500); // the design page lays the text out and paints it

    const QImage picture = editor.grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromLocal8Bit(target), "PNG")) << target;
    // A window that painted: many colours, not one blank surface.
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
}

} // namespace
} // namespace brontle
