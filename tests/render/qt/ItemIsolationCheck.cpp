// One item's markup cannot reach outside its own element, checked in Qt WebEngine, the reading
// pane's own engine.
//
// For each trap (markup that would swallow, hide or print the rest of a page: an unclosed
// comment, <plaintext>, <xmp>, an unclosed <style>, stray end tags of the page, ...) three items
// are stored in a real database, the trap as the middle one's description and as the first of
// its two comments, and displayed as the program does (TBRPageBuilder, in every style of the
// build), with the unsafe-markup filter on and off. The page file is loaded in an offscreen
// QWebEnginePage and its DOM read back: the page must hold exactly the three item elements, in
// order, each holding its header (own title, command buttons), one body with its own text and
// its comments, and nothing else; the comment list must hold the two comments, each with its
// meta line, title and body and nothing else; the page must not print its markup or the
// security key as text, gain style sheets, lose its title or move its base address. With the shared
// sanitizer corpus present, its items also go on one page, each between two marker items, and every
// marker must stay in its own element. A feed whose home page, item links and enclosure addresses
// end their attribute and open a style sheet or a frame must leave no element of its own outside
// the items' bodies, and no attribute on the page's links but the template's. Exit status: the
// number of failed pages.
//
// Build (a test target of its own, outside the tests/render glob):
//   sources  tests/render/qt/ItemIsolationCheck.cpp tests/render/HostileItems.cpp
//   links    brontle_render Qt6::WebEngineCore Qt6::Widgets
//   defines  BRONTLE_BUILD_APP_DIR (for Styles/), BRONTLE_CORPORA_DIR
// Run with QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu".
// Every request other than file:, data:, blob: and about: is blocked.
#include "render/HostileItems.h"

#include "render/BRMicrocontent.h"
#include "render/BRPageBuilder.h"
#include "render/BRStyles.h"
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brontle;

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != "file" && scheme != "data" && scheme != "blob" && scheme != "about")
            info.block(true);
    }
};

struct Trap {
    const char* what;
    std::string html;
};

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Markup that breaks a page when it goes in as it came.
std::vector<Trap> Traps() {
    return {
        {"comment ends around a script", "--><script>x</script><!--"},
        {"plaintext", "<plaintext><b>rest"},
        {"xmp", "<xmp><div>"},
        {"style left open", "<style>article{display:none}"},
        {"style in MathML", "<math><style><img src=x></math>"},
        {"style in SVG", "<svg><style>article{display:none}</svg>"},
        {"comment left open", "<p>a</p><!-- everything after"},
        {"end tags of the page", "</div></article></main></body></html><p>outside"},
        {"textarea left open", "<textarea>"},
        {"title left open", "<title>"},
        {"CDATA section", "<![CDATA[</div></article>]]><p>x</p>"},
        {"NUL bytes", std::string("a\0</div>\0b", 10)},
        {"invalid UTF-8", "caf\xe9\xff\xfe</article><p>x"},
        {"noscript", "<noscript><p title=\"</noscript></div></article><p>\"></noscript>"},
        {"noembed and noframes left open", "<noembed><noframes>"},
        {"iframe left open", "<iframe src=\"http://127.0.0.1:9/\">"},
        {"script left open", "<script>"},
        {"select closed by an input", "<select><div><input></div></select></div>"},
        {"list item outside a list", "<li>one<div><li>two</li></div></li></div>"},
        {"definitions outside a list", "<dd><div><dt>x</dt></div></dd></div>"},
        {"page element names in SVG", "<svg><article><p>x</p></article><main><p>y</main></svg>"},
        {"table left open", "<table><tr><td><div>x"},
        {"nested links and buttons", "<a href=#a><div><a href=#b>x</a></div></a>"
                                     "<button><div><button>y</button></div></button></div>"},
        {"nested forms", "<form><div><form></form></div></form></div>"},
        {"headings in headings", "<h1><h2>x</h2></h1></h2></div>"},
        {"body and base", "<body style=\"display:none\"><base href=\"http://127.0.0.1:9/\">x"},
        {"frameset", "<frameset><frame src=\"http://127.0.0.1:9/\"></frameset>"},
        {"deep nesting", Repeated("<div>", 600) + "x"},
    };
}

void Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QVariant Run(QWebEnginePage& page, const QString& script) {
    QVariant result;
    QEventLoop loop;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// The DOM of the page as the checks need it.
const char* kInspect = R"JS(
(function () {
    function text(element) { return element ? element.textContent.trim() : null; }
    function children(element) {
        return element ? Array.from(element.children).map(function (child) {
            return child.tagName.toLowerCase() + "." + child.className;
        }).join(",") : "";
    }
    var main = document.querySelector("body > main.items");
    var items = (main ? Array.from(main.children) : []).map(function (article) {
        var list = article.querySelector(":scope > details.comments > ol.comment-list");
        return {
            tag: article.tagName.toLowerCase() + "." + article.className,
            id: article.getAttribute("data-item-id") || "",
            children: children(article),
            title: text(article.querySelector(":scope > header.item-header > .item-title")),
            buttons: article.querySelectorAll(":scope > header > .item-actions > button").length,
            bodies: article.querySelectorAll(".item-body").length,
            body: text(article.querySelector(":scope > div.item-body")),
            commentList: children(list),
            comments: (list ? Array.from(list.children) : []).map(function (li) {
                return {children: children(li),
                        body: text(li.querySelector(":scope > div.comment-body"))};
            })
        };
    });
    function outsideItems(selector) {
        return Array.from(document.querySelectorAll(selector)).filter(function (e) {
            return !e.closest(".item-body, .comment-body");
        });
    }
    return JSON.stringify({
        foreign: outsideItems("style, iframe, object, embed, frame, b").map(function (e) {
            return e.tagName.toLowerCase();
        }).join(","),
        links: outsideItems("a").map(function (a) {
            return {attributes: Array.from(a.attributes).map(function (x) {
                        return x.name;
                    }).sort().join(","),
                    href: a.getAttribute("href") || ""};
        }),
        bodyChildren: Array.from(document.body ? document.body.children : []).map(
            function (e) { return e.tagName.toLowerCase(); }).join(","),
        title: document.title,
        styleSheets: document.styleSheets.length,
        text: document.body ? document.body.textContent : "",
        base: document.baseURI,
        items: items
    });
})();
)JS";

// The element children of an item element and of a comment's element in the pages of every
// style (they share Classic's page structure).
constexpr const char* kArticleChildren = "header.item-header,div.item-body";
constexpr const char* kCommentChildren = "p.comment-meta,h4.comment-title,div.comment-body";

struct PageCheck {
    std::filesystem::path file;
    // The element children of the body: the feed header and the item list of a feed page.
    std::string bodyChildren;
    int securityKey = 0;
    std::vector<int> ids;
    std::vector<std::string> titles;
    // Per item: its body's text exactly, or empty to leave it unchecked.
    std::vector<std::string> bodies;
    // The item whose comments are checked, or -1; its second comment's text.
    int commentedItem = -1;
    std::string secondComment;
    // The element children every item element holds.
    std::string articleChildren = kArticleChildren;
    // When not empty: the page's links outside the items' bodies, each with only the attributes
    // the template gives it, and each address beginning with this.
    std::string linkPrefix;
    std::size_t links = 0;
};

QJsonObject LoadAndInspect(QWebEngineProfile& profile, const std::filesystem::path& file,
                           std::vector<std::string>& failures) {
    QWebEnginePage page(&profile);
    bool loaded = false;
    QEventLoop loop;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    page.load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    loop.exec();
    if (!loaded)
        failures.push_back("the page did not load");
    Wait(300);
    return QJsonDocument::fromJson(Run(page, kInspect).toString().toUtf8()).object();
}

std::vector<std::string> CheckPage(QWebEngineProfile& profile, const PageCheck& check) {
    std::vector<std::string> failures;
    const QJsonObject dom = LoadAndInspect(profile, check.file, failures);
    auto fail = [&](const std::string& why) { failures.push_back(why); };
    if (dom.value("bodyChildren").toString().toStdString() != check.bodyChildren)
        fail("the body holds " + dom.value("bodyChildren").toString().toStdString());
    if (dom.value("title").toString() != "Brontle Reader")
        fail("the title became " + dom.value("title").toString().toStdString());
    if (dom.value("styleSheets").toInt() != 1)
        fail(std::to_string(dom.value("styleSheets").toInt()) + " style sheets");
    if (!dom.value("base").toString().startsWith("file:"))
        fail("the base address moved to " + dom.value("base").toString().toStdString());
    if (!dom.value("foreign").toString().isEmpty())
        fail("elements of no template outside the items: " +
             dom.value("foreign").toString().toStdString());
    if (!check.linkPrefix.empty()) {
        const QJsonArray links = dom.value("links").toArray();
        if (links.size() != static_cast<int>(check.links))
            fail(std::to_string(links.size()) + " links outside the items' bodies, not " +
                 std::to_string(check.links));
        for (const QJsonValue& link : links) {
            const std::string attributes =
                link.toObject().value("attributes").toString().toStdString();
            const std::string href = link.toObject().value("href").toString().toStdString();
            if (attributes != "href" && attributes != "class,href")
                fail("a link has the attributes " + attributes);
            if (!href.starts_with(check.linkPrefix))
                fail("a link leads to " + href);
        }
    }
    const QString text = dom.value("text").toString();
    if (text.contains("data-security-key") || text.contains("item-body") ||
        text.contains(QString::number(check.securityKey)))
        fail("the page prints its markup or its security key");

    const QJsonArray items = dom.value("items").toArray();
    if (items.size() != static_cast<int>(check.ids.size())) {
        fail("the page holds " + std::to_string(items.size()) + " elements in its item list, not " +
             std::to_string(check.ids.size()));
        return failures;
    }
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        const std::string at = "item " + std::to_string(i) + ": ";
        if (item.value("tag").toString() != "article.item" ||
            item.value("id").toString() != QString::number(check.ids[i])) {
            fail(at + "is " + item.value("tag").toString().toStdString() + " with id " +
                 item.value("id").toString().toStdString());
            continue;
        }
        const std::string children = item.value("children").toString().toStdString();
        const std::string expectedChildren =
            i == check.commentedItem ? check.articleChildren + std::string(",details.comments")
                                     : check.articleChildren;
        if (children != expectedChildren)
            fail(at + "holds " + children);
        if (item.value("title").toString().toStdString() != check.titles[i])
            fail(at + "title changed: " + item.value("title").toString().toStdString());
        if (item.value("buttons").toInt() != 3)
            fail(at + "has " + std::to_string(item.value("buttons").toInt()) + " command buttons");
        if (item.value("bodies").toInt() != 1)
            fail(at + "holds " + std::to_string(item.value("bodies").toInt()) + " item bodies");
        const std::string body = item.value("body").toString().toStdString();
        if (!check.bodies[i].empty() && body != check.bodies[i])
            fail(at + "body reads \"" + body.substr(0, 80) + "\"");
        if (i == check.commentedItem) {
            if (item.value("commentList").toString() != "li.comment,li.comment")
                fail(at + "its comment list holds " +
                     item.value("commentList").toString().toStdString());
            const QJsonArray comments = item.value("comments").toArray();
            for (const QJsonValue& comment : comments)
                if (comment.toObject().value("children").toString() != kCommentChildren)
                    fail(at + "a comment holds " +
                         comment.toObject().value("children").toString().toStdString());
            if (comments.size() == 2 &&
                comments[1].toObject().value("body").toString().toStdString() !=
                    check.secondComment)
                fail(at + "its second comment reads " +
                     comments[1].toObject().value("body").toString().toStdString());
        }
    }
    return failures;
}

class Store {
public:
    explicit Store(const std::filesystem::path& folder) {
        OpenDatabase({(folder / "brontle.db").string(), {}, {}, false});
    }
    ~Store() { ShutdownDatabase(); }

    int AddFeed(const std::string& title) {
        auto feed = AddNode("http://127.0.0.1:9/" + title + ".xml", ntFeed, "", "", title);
        SharedConnection()
            .Prepare("UPDATE Feed SET Title = :title, HomePage = 'http://127.0.0.1:9/' "
                     "WHERE Id = :id")
            .Bind("title", title)
            .Bind("id", feed->id)
            .Execute();
        return feed->id;
    }

    int AddItem(int feed, const std::string& title, const std::string& description) {
        SharedConnection()
            .Prepare("INSERT INTO FeedItem (FeedId, Title, Description, Permalink, Author, "
                     "PublishedDate, FirstSeen) VALUES (:feed, :title, :description, "
                     "'http://127.0.0.1:9/post', 'Someone', :date, :date)")
            .Bind("feed", feed)
            .Bind("title", title)
            .Bind("description", description)
            .Bind("date", 38000.0 + ++added_ / 1000.0)
            .Execute();
        return static_cast<int>(SharedConnection().LastInsertId());
    }

    void AddComment(int item, const std::string& description) {
        SharedConnection()
            .Prepare("INSERT INTO Comment (FeedItemId, Title, Description, Author, PublishedDate) "
                     "VALUES (:item, 'Comment', :description, 'Carol', :date)")
            .Bind("item", item)
            .Bind("description", description)
            .Bind("date", 38000.0 + ++added_ / 1000.0)
            .Execute();
    }

    // Gives the feed's home page, and each item's link and one enclosure, addresses of the
    // feed's own, stored as they are.
    void SetAddresses(int feed, const std::vector<int>& items, const std::string& homePage,
                      const std::string& permalink, const std::string& enclosure) {
        SharedConnection()
            .Prepare("UPDATE Feed SET HomePage = :home WHERE Id = :id")
            .Bind("home", homePage)
            .Bind("id", feed)
            .Execute();
        for (int item : items) {
            SharedConnection()
                .Prepare("UPDATE FeedItem SET Permalink = :link, ContainsEnclosures = 1 "
                         "WHERE Id = :id")
                .Bind("link", permalink)
                .Bind("id", item)
                .Execute();
            SharedConnection()
                .Prepare("INSERT INTO Enclosure (FeedItemId, FeedId, Type, Url, Length) "
                         "VALUES (:item, :feed, 'audio/mpeg', :url, 12)")
                .Bind("item", item)
                .Bind("feed", feed)
                .Bind("url", enclosure)
                .Execute();
        }
    }

private:
    int added_ = 0;
};

PageCheck ShowItems(TBRPageBuilder& pages, const std::vector<int>& ids, bool filtered,
                    const std::string& style) {
    TBRPageSettings settings;
    settings.currentStyle = style;
    settings.removeUnsafeHtml = filtered;
    settings.expandOverView = true;
    settings.sort = TItemSort("PublishedDate", true);
    const auto page = pages.DisplayItems(ids, settings, SharedConnection());
    PageCheck check;
    if (!page || !page->written)
        return check;
    // Each display writes the next of the page files in turn; a copy keeps this one.
    static int copies = 0;
    check.file = page->pageFile + "." + std::to_string(++copies) + ".html";
    std::filesystem::copy_file(page->pageFile, check.file,
                               std::filesystem::copy_options::overwrite_existing);
    check.bodyChildren = page->kind == PageKindFeed ? "header,main" : "main";
    check.securityKey = page->securityKey;
    check.ids = ids;
    return check;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const std::filesystem::path folder = temp.path().toStdString();
    const char* corporaFromEnv = std::getenv("BRONTLE_CORPORA_DIR");
    const std::filesystem::path corpus =
        std::filesystem::path(corporaFromEnv && *corporaFromEnv ? corporaFromEnv
                                                                : BRONTLE_CORPORA_DIR) /
        "feedparser/wellformed/sanitize";

    Store store(folder);
    TBRPageBuilder pages((folder / "temp").string(),
                         (std::filesystem::path(BRONTLE_BUILD_APP_DIR) / "Styles").string());
    std::filesystem::create_directories(folder / "temp");

    // What to show and what the page must then hold; shown in every style.
    struct Request {
        std::string name;
        std::vector<int> ids;
        bool filtered = false;
        PageCheck expected; // titles, bodies and comments
    };
    std::vector<Request> requests;
    const int feed = store.AddFeed("Traps");
    for (const Trap& trap : Traps()) {
        const int before = store.AddItem(feed, "Before", "<p class=\"x\">BEFORE-TEXT</p>");
        // What follows the trap in the same text must stay in the same element.
        const int middle = store.AddItem(feed, "Middle", trap.html + "<p>MIDDLE-TAIL</p>");
        const int after = store.AddItem(feed, "After", "<p>AFTER-TEXT</p>");
        store.AddComment(middle, trap.html + "<p>COMMENT-TAIL</p>");
        store.AddComment(middle, "<p>COMMENT-AFTER</p>");
        for (const bool filtered : {false, true}) {
            PageCheck expected;
            expected.titles = {"Before", "Middle", "After"};
            expected.bodies = {"BEFORE-TEXT", "", "AFTER-TEXT"};
            expected.commentedItem = 1;
            expected.secondComment = "COMMENT-AFTER";
            requests.push_back({std::string(trap.what) + (filtered ? " (filtered)" : ""),
                                {before, middle, after},
                                filtered,
                                std::move(expected)});
        }
    }

    // Addresses that end their attribute: the feed's home page, the items' links and their
    // enclosures, on an item page and on a feed page.
    {
        const int hostile = store.AddFeed("Addresses");
        const int first = store.AddItem(hostile, "First", "<p>FIRST</p>");
        const int second = store.AddItem(hostile, "Second", "<p>SECOND</p>");
        store.SetAddresses(
            hostile, {first, second},
            "https://a.example/home\"><style>@import'//evil.example/s.css'</style><b x=\"",
            "https://a.example/post\"><style>@import'//evil.example/t.css'</style><b x=\"",
            "https://a.example/x\"><iframe/src=https://evil.example/>");
        for (const std::vector<int>& ids :
             {std::vector<int>{first}, std::vector<int>{first, second}}) {
            PageCheck expected;
            expected.titles = ids.size() == 1 ? std::vector<std::string>{"First"}
                                              : std::vector<std::string>{"First", "Second"};
            expected.bodies = ids.size() == 1 ? std::vector<std::string>{"FIRST"}
                                              : std::vector<std::string>{"FIRST", "SECOND"};
            expected.articleChildren = std::string(kArticleChildren) + ",section.enclosures";
            expected.linkPrefix = "https://a.example/";
            // The feed's link, then each item's title link and enclosure link.
            expected.links = 1 + 2 * ids.size();
            requests.push_back({ids.size() == 1 ? "hostile addresses (item page)"
                                                : "hostile addresses (feed page)",
                                ids, true, std::move(expected)});
        }
    }

    // The sanitizer corpus, each of its items between marker items of other feeds.
    if (std::filesystem::is_directory(corpus)) {
        std::vector<int> ids;
        PageCheck expected;
        int n = 0;
        auto addMarker = [&] {
            const std::string marker = "MARKER-" + std::to_string(n++);
            ids.push_back(store.AddItem(store.AddFeed(marker), marker, "<p>" + marker + "</p>"));
            expected.titles.push_back(marker);
            expected.bodies.push_back(marker);
        };
        addMarker();
        for (const test::HostileItem& item : test::SanitizerCorpusItems(corpus)) {
            ids.push_back(store.AddItem(store.AddFeed("corpus"), "Corpus item", item.description));
            expected.titles.push_back("Corpus item");
            expected.bodies.push_back("");
            addMarker();
        }
        for (const bool filtered : {false, true})
            requests.push_back({std::string("sanitizer corpus") + (filtered ? " (filtered)" : ""),
                                ids, filtered, expected});
    } else {
        std::printf("corpus not found at %s (set BRONTLE_CORPORA_DIR to the folder holding the "
                    "shared corpora): its page is skipped\n",
                    corpus.string().c_str());
        // CI has the corpus beside the checkout: there a missing corpus is a failure.
        const char* required = std::getenv("BRONTLE_REQUIRE_CORPORA");
        if (required && *required && std::string_view(required) != "0")
            return 1;
    }

    QWebEngineProfile profile; // off the record: nothing is kept
    LocalOnlyInterceptor interceptor;
    profile.setUrlRequestInterceptor(&interceptor);
    int failed = 0;
    size_t checked = 0;
    // One style at a time: its pages are checked before the next style is unpacked over them.
    for (const TBRStyleFile& style : FindStyles(pages.Styles().StylesFolder())) {
        for (const Request& request : requests) {
            PageCheck check = ShowItems(pages, request.ids, request.filtered, style.name);
            check.titles = request.expected.titles;
            check.bodies = request.expected.bodies;
            check.commentedItem = request.expected.commentedItem;
            check.secondComment = request.expected.secondComment;
            check.articleChildren = request.expected.articleChildren;
            check.linkPrefix = request.expected.linkPrefix;
            check.links = request.expected.links;
            std::vector<std::string> failures;
            if (check.file.empty())
                failures.push_back("no page was written");
            else
                failures = CheckPage(profile, check);
            const std::string name = style.name + ": " + request.name;
            std::printf("%-56s %s\n", name.c_str(), failures.empty() ? "ok" : "FAILED");
            for (const std::string& failure : failures)
                std::printf("  %s\n", failure.c_str());
            failed += failures.empty() ? 0 : 1;
            ++checked;
        }
    }
    std::printf("%zu pages, %d failed\n", checked, failed);
    return failed;
}
