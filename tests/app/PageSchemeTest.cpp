// The program's page scheme: which addresses name which files, what the handler serves in the
// real engine (and what it refuses: paths out of the page folder, links that lead out, requests
// from web pages).
#include "app/PageScheme.h"
#include "app/BrowserPage.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

class PageSchemeTest : public ::testing::Test {
protected:
    PageSchemeTest()
        : pages(PageFilesFolder().toStdString()), start(StartPageFolder().toStdString()) {
        fs::create_directories(start);
    }

    test::IsolatedUserFolders folders;
    // An application folder of the test's own: the start page written here must not replace
    // the build's copy that the program and other tests show.
    test::TempDir appFolder;
    test::ScopedEnv appFolderEnv{"BRONTLE_APP_DIR", appFolder.str()};
    fs::path pages;
    fs::path start;
};

TEST_F(PageSchemeTest, AddressesNameFilesInsideTheirFolderOnly) {
    ASSERT_TRUE(fs::is_directory(pages));
    EXPECT_EQ(PageAddressOfFile(Q(pages / "0.html")), QUrl("brontle-page://pages/0.html"));
    EXPECT_EQ(PageAddressOfFile(Q(pages / "img" / "a b.png")),
              QUrl("brontle-page://pages/img/a%20b.png"));
    EXPECT_EQ(PageAddressOfFile(Q(start / "index.html")), QUrl("brontle-page://start/index.html"));
    for (const QString& outside :
         {QString("/etc/hostname"), Q(pages / ".." / "brontle.db"), Q(pages), QString()})
        EXPECT_FALSE(PageAddressOfFile(outside).isValid()) << outside.toStdString();

    struct Case {
        const char* address;
        QString file; // empty: names no file
    };
    const Case cases[] = {
        {"brontle-page://pages/0.html", Q(pages / "0.html")},
        {"brontle-page://pages/img/a%20b.png", Q(pages / "img" / "a b.png")},
        {"brontle-page://start/index.html", Q(start / "index.html")},
        {"brontle-page://pages/..%2F..%2Fbrontle.db", {}},
        {"brontle-page://pages/img/..%2f..%2f..%2fetc/hostname", {}},
        {"brontle-page://pages/%2e%2e/brontle.db", {}},
        {"brontle-page://pages/", {}},
        {"brontle-page://other/0.html", {}},
        {"file:///tmp/0.html", {}},
        {"http://pages/0.html", {}},
    };
    for (const Case& c : cases) {
        const QUrl address(QString::fromLatin1(c.address));
        EXPECT_EQ(PageFileOfAddress(address), c.file) << c.address;
        if (!c.file.isEmpty()) {
            EXPECT_EQ(PageAddressOfFile(c.file), address) << c.address;
        }
    }

    // Only the numbered page files at the folder's top may send page commands.
    EXPECT_TRUE(IsItemPageUrl(QUrl("brontle-page://pages/0.html")));
    EXPECT_TRUE(IsItemPageUrl(QUrl("brontle-page://pages/20.html")));
    EXPECT_FALSE(IsItemPageUrl(QUrl("brontle-page://pages/100.html")));
    EXPECT_FALSE(IsItemPageUrl(QUrl("brontle-page://pages/img/0.html")));
    EXPECT_FALSE(IsItemPageUrl(QUrl("brontle-page://start/0.html")));
    EXPECT_FALSE(IsItemPageUrl(QUrl::fromLocalFile(Q(pages / "0.html"))));
    EXPECT_FALSE(IsItemPageUrl(QUrl("http://127.0.0.1/0.html")));
}

TEST_F(PageSchemeTest, OnlyRealFilesInsideTheFolderAreServed) {
    test::TempDir elsewhere;
    test::WriteFile(elsewhere / "secret.txt", "secret");
    test::WriteFile(pages / "0.html", "<p>page</p>");
    test::WriteFile(pages / "img" / "pic.png", "png");
    fs::create_symlink(elsewhere / "secret.txt", pages / "out.txt");
    fs::create_symlink(elsewhere.path(), pages / "outdir");
    fs::create_symlink(pages / "0.html", pages / "same.html");

    struct Case {
        const char* address;
        bool served;
    };
    const Case cases[] = {
        {"brontle-page://pages/0.html", true},
        {"brontle-page://pages/img/pic.png", true},
        {"brontle-page://pages/same.html", true}, // a link that stays inside
        {"brontle-page://pages/out.txt", false},
        {"brontle-page://pages/outdir/secret.txt", false},
        {"brontle-page://pages/img", false}, // a folder
        {"brontle-page://pages/missing.html", false},
        {"brontle-page://pages/..%2F..%2Fbrontle.db", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePageFile(QUrl(QString::fromLatin1(c.address))).has_value(), c.served)
            << c.address;

    EXPECT_EQ(PageFileMimeType("0.html"), "text/html");
    EXPECT_EQ(PageFileMimeType("classic.css"), "text/css");
    EXPECT_TRUE(PageFileMimeType("classic.js").contains("javascript"));
    EXPECT_EQ(PageFileMimeType("pic.png"), "image/png");
}

// A page of the pane's kind on the default profile, with the scheme installed.
class EnginePage {
public:
    EnginePage() : page_(QWebEngineProfile::defaultProfile()) {
        InstallPageScheme(QWebEngineProfile::defaultProfile());
    }
    // Loads the address; true when the engine reports success.
    bool load(const QUrl& address) {
        std::optional<bool> result;
        auto connection =
            QObject::connect(&page_, &QWebEnginePage::loadFinished, [&](bool ok) { result = ok; });
        page_.load(address);
        const bool finished = QTest::qWaitFor([&] { return result.has_value(); }, 20000);
        QObject::disconnect(connection);
        return finished && *result;
    }
    QVariant run(const QString& script) {
        std::optional<QVariant> result;
        page_.runJavaScript(script, [&](const QVariant& v) { result = v; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            ADD_FAILURE() << "the script did not finish: " << script.toStdString();
        return result.value_or(QVariant());
    }
    // Waits until the script's value is true.
    bool waitUntil(const QString& script) {
        return QTest::qWaitFor([&] { return run(script).toBool(); }, 10000);
    }
    QWebEnginePage& page() { return page_; }

private:
    QWebEnginePage page_;
};

std::string Utf16Page(const QString& text) {
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

QByteArray PngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(PageSchemeTest, TheEngineShowsPagesAndRefusesWhatLiesOutside) {
    test::TempDir elsewhere;
    test::WriteFile(elsewhere / "secret.html", "<p>SECRET</p>");
    // Written as the display step writes pages: UTF-16 with a byte-order mark.
    test::WriteFile(pages / "0.html", Utf16Page("<html><body><img id=\"own\" src=\"img/pic.png\">"
                                                "<p>PAGE \u00e9t\u00e9</p></body></html>"));
    const QByteArray png = PngOf(5, 3);
    test::WriteFile(pages / "img" / "pic.png", png.toStdString());
    test::WriteFile(start / "index.html", "<p>START</p>");
    fs::create_symlink(elsewhere / "secret.html", pages / "out.html");

    EnginePage engine;
    ASSERT_TRUE(engine.load(QUrl("brontle-page://pages/0.html")));
    EXPECT_EQ(engine.page().url(), QUrl("brontle-page://pages/0.html"));
    EXPECT_EQ(engine.run("document.body.innerText.trim()").toString(), u"PAGE \u00e9t\u00e9");
    // Served as UTF-8, so that web style sheets and scripts without a charset read as UTF-8.
    EXPECT_EQ(engine.run("document.characterSet").toString(), "UTF-8");
    // The page's own files load beside it, with their type.
    ASSERT_TRUE(engine.waitUntil("document.getElementById('own').complete"));
    EXPECT_EQ(engine.run("document.getElementById('own').naturalWidth").toInt(), 5);
    ASSERT_TRUE(engine.load(QUrl("brontle-page://start/index.html")));
    EXPECT_EQ(engine.run("document.body.innerText.trim()").toString(), "START");

    for (const char* refused :
         {"brontle-page://pages/out.html", "brontle-page://pages/..%2Fdata",
          "brontle-page://pages/nothing.html", "brontle-page://other/0.html"}) {
        EXPECT_FALSE(engine.load(QUrl(refused))) << refused;
        EXPECT_FALSE(engine.run("document.documentElement.outerHTML").toString().contains("SECRET"))
            << refused;
    }

    // A web page may not embed the program's pages or their files.
    test::LocalHttpServer server;
    server.Get("/web.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><img id=\"theirs\" src=\"brontle-page://pages/img/pic.png\">"
                        "<img id=\"web\" src=\"/pic.png\"></body></html>",
                        "text/html");
    });
    server.Get("/pic.png", [png](const httplib::Request&, httplib::Response& res) {
        res.set_content(png.toStdString(), "image/png");
    });
    ASSERT_TRUE(engine.load(QUrl(QString::fromStdString(server.Url("/web.html")))));
    ASSERT_TRUE(engine.waitUntil("document.getElementById('theirs').complete && "
                                 "document.getElementById('web').complete"));
    EXPECT_EQ(engine.run("document.getElementById('web').naturalWidth").toInt(), 5);
    EXPECT_EQ(engine.run("document.getElementById('theirs').naturalWidth").toInt(), 0);
}

} // namespace
} // namespace brontle
