// What pages in the reading pane ask for, in the real engine: navigations of the page and of its
// frames, links clicked by the user or by a script, new windows and "refresh" redirects. Web and
// mail addresses leave through OpenOutside (a stand-in `xdg-open` first on PATH records them);
// nothing else reaches the desktop, neither through OpenOutside nor through the engine's own
// hand-over to the desktop's services (handlers put in for the schemes record what it hands).
#include "ItemListTestSupport.h"
#include "StandInXdgOpen.h"
#include "app/BrowserPage.h"
#include "app/ReadingPane.h"
#include "settings/BROptions.h"
#include "support/LocalHttpServer.h"

#include <QDesktopServices>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace brontle {
namespace {

// Schemes of other programs a page may name.
const char* const kOtherSchemes[] = {"smb", "ssh", "steam", "vscode"};

class TDesktopHandOver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> handed;
public slots:
    void open(const QUrl& url) { handed << url; }
};

// Clickable boxes, one below the other, 50 pixels high from these tops.
constexpr int kSshTop = 0, kFrameTop = 60, kPopupTop = 120, kWebTop = 180, kMailTop = 240;

std::string Box(int top) {
    return "style=\"position:absolute;left:0;top:" + std::to_string(top) +
           "px;width:300px;height:50px;display:block;margin:0;border:0\"";
}

class PaneNavigationTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    PaneNavigationTest() : desktop(db().folders().root()) {
        for (const char* scheme : kOtherSchemes)
            QDesktopServices::setUrlHandler(scheme, &engine, "open");
        server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><body style=\"margin:0\">"
                            "<a id=\"ssh\" href=\"ssh://x@h/?-oProxyCommand=id\" " +
                                Box(kSshTop) +
                                ">ssh</a>"
                                "<iframe src=\"/frame.html\" " +
                                Box(kFrameTop) +
                                "></iframe>"
                                "<button onclick=\"window.open('smb://host/popup')\" " +
                                Box(kPopupTop) +
                                ">popup</button>"
                                "<a href=\"/outside.html\" target=\"_blank\" " +
                                Box(kWebTop) +
                                ">web</a>"
                                "<a href=\"mailto:joe@example.com\" " +
                                Box(kMailTop) +
                                ">mail</a>"
                                "<a id=\"scripted\" href=\"ssh://x@h/scripted\">scripted</a>"
                                "<iframe src=\"smb://host/share\"></iframe>"
                                "<script>document.getElementById('scripted').click();</script>"
                                "</body></html>",
                            "text/html");
        });
        server.Get("/frame.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><body style=\"margin:0\">"
                            "<a href=\"smb://host/framed\" " +
                                Box(0) + ">smb</a></body></html>",
                            "text/html");
        });
        server.Get("/refresh.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><meta http-equiv=\"refresh\" content=\"0;url=steam://"
                            "run/1\"></head><body>moving on</body></html>",
                            "text/html");
        });
        server.Get("/popups.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>popups</body></html>", "text/html");
        });
    }
    ~PaneNavigationTest() override {
        for (const char* scheme : kOtherSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    TReadingPane& pane() { return *window().readingPane(); }
    QString address(const std::string& path) const {
        return QString::fromStdString(server.Url(path));
    }
    // Shows the address as the user's Go does and waits until it has loaded.
    bool show(const std::string& path) {
        pane().goToAddress(address(path));
        return QTest::qWaitFor(
            [&] { return pane().browser()->url() == QUrl(address(path)) && pane().pageLoaded(); },
            20000);
    }
    void start() {
        openWindow();
        QObject::connect(page(), &TBrowserPage::refused,
                         [this](const QUrl& url) { refused << url; });
    }
    TBrowserPage* page() { return qobject_cast<TBrowserPage*>(pane().browser()->page()); }
    bool waitRefused(const QUrl& url) {
        return QTest::qWaitFor([&] { return refused.contains(url) || engine.handed.contains(url); },
                               20000);
    }
    // A click of the user (input the page sees as a person's) on the box at that top.
    void click(int top) {
        QWidget* input = pane().browser()->focusProxy();
        ASSERT_NE(input, nullptr);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, top + 25));
    }
    QVariant run(const QString& script) {
        QVariant result;
        bool done = false;
        pane().browser()->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            ADD_FAILURE() << "the script did not finish: " << script.toStdString();
        return result;
    }

    test::TStandInXdgOpen desktop;
    test::LocalHttpServer server;
    TDesktopHandOver engine;
    QList<QUrl> refused;
};

TEST_F(PaneNavigationTest, OnlyWebAndMailAddressesLeaveAndOnlyThroughOpenOutside) {
    start();
    // What pages do by themselves: a "refresh" to another program's address; a frame of another
    // program's scheme and a link clicked by the page's script as the next page loads. The
    // engine asks nobody about these (they are no person's doing) and hands them nowhere; the
    // person's clicks below come after them, and the desktop's record is read after those.
    ASSERT_TRUE(show("/refresh.html"));
    EXPECT_EQ(run("document.readyState").toString(), "complete");
    ASSERT_TRUE(show("/page.html"));
    const QUrl page(address("/page.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run("document.readyState").toString() == "complete"; },
                                10000));

    // What a person does: a link, a link inside a frame, a button opening a window. Each comes
    // to the page's check, which refuses it.
    click(kSshTop);
    EXPECT_TRUE(waitRefused(QUrl("ssh://x@h/?-oProxyCommand=id")));
    click(kFrameTop);
    EXPECT_TRUE(waitRefused(QUrl("smb://host/framed")));
    click(kPopupTop);
    EXPECT_TRUE(waitRefused(QUrl("smb://host/popup")));
    EXPECT_EQ(pane().browser()->url(), page);

    // A web address opened in a new window and a mail address clicked leave through
    // OpenOutside: the only calls the desktop gets.
    click(kWebTop);
    ASSERT_EQ(desktop.waitForCalls(1).size(), 1u);
    click(kMailTop);
    EXPECT_EQ(desktop.waitForCalls(2),
              (std::vector<std::string>{"1|" + server.Url("/outside.html") + "|",
                                        "1|mailto:joe@example.com|"}));
    EXPECT_TRUE(engine.handed.isEmpty()) << engine.handed.front().toString().toStdString();
    EXPECT_FALSE(refused.contains(QUrl("mailto:joe@example.com")));
}

TEST_F(PaneNavigationTest, BlockPopupWindowsStopsAPageOpeningWindowsByItself) {
    EXPECT_TRUE(Options().GetBlockPopup()) << "popup windows are blocked by default";
    start();
    ASSERT_TRUE(show("/popups.html"));
    EXPECT_TRUE(run("window.open('/popup-1.html') === null").toBool());

    // Allowed, a page's window goes to the desktop's browser, through OpenOutside.
    Options().SetBlockPopup(false);
    ASSERT_TRUE(show("/popups.html"));
    EXPECT_TRUE(run("window.open('/popup-2.html'); true").toBool());
    EXPECT_EQ(desktop.waitForCalls(1),
              std::vector<std::string>{"1|" + server.Url("/popup-2.html") + "|"});
}

} // namespace
} // namespace brontle

#include "PaneNavigationTest.moc"
