// Hostile feed content in Qt WebEngine, the reading pane's own engine.
//
// Renders pages of every style of the build from hostile items (our own set, an unclosed script tag
// and the feedparser sanitizer corpus), each with and without the unsafe-markup filter, loads every
// page in an offscreen QWebEnginePage, then plays the user: fires the events inline handlers
// listen to on everything the items contain and follows every javascript: link. A page fails
// when its title ever carries a hostile marker or a page command, when the marker shows up in
// the document, when it left its file, when <base> moved it, or when the style's own script did
// not run (its page-command buttons are missing). Exit status: the number of failed pages.
//
// Build (a test target of its own; it is outside the tests/render glob on purpose):
//   sources  tests/render/qt/HostilePageCheck.cpp tests/render/HostileItems.cpp
//   links    brontle_render Qt6::WebEngineCore Qt6::Widgets
//   defines  BRONTLE_BUILD_APP_DIR="${BRONTLE_APP_DIR}"   (for Styles/*.srs)
//            BRONTLE_CORPORA_DIR="${CMAKE_SOURCE_DIR}/../shared/corpora"
//   include  tests/ (for render/HostileItems.h)
// Run with QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
// (the test environment of tests/CMakeLists.txt). Arguments, all optional:
//   --style <Name.srs> (that style alone, over the build's Classic)  --corpus <sanitize folder>
// Every request other than file:, data:, blob: and about: is blocked, so no traffic leaves the
// machine.
#include "render/HostileItems.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brontle::test;

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != "file" && scheme != "data" && scheme != "blob" && scheme != "about")
            info.block(true);
    }
};

class WatchedPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    int refusals = 0;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (message.contains("Content Security Policy"))
            ++refusals;
    }
};

// Fires what inline handlers listen to and follows javascript: links, never web links (they
// would leave the page).
const char* kProvoke = R"JS(
(function () {
    var names = ["mouseover", "mouseout", "mouseenter", "mousedown", "mouseup", "dblclick",
                 "focus", "blur", "change", "input", "keydown", "keyup", "keypress", "submit",
                 "reset", "select", "load", "error", "abort", "resize", "scroll",
                 "animationstart", "toggle", "pointerover", "wheel", "contextmenu"];
    var root = document.querySelector("main.items") || document.body;
    (root ? root.querySelectorAll("*") : []).forEach(function (element) {
        if (element.closest(".item-actions")) return;
        names.forEach(function (name) {
            try { element.dispatchEvent(new Event(name, {bubbles: false})); } catch (e) {}
        });
        var link = element.closest("a, area");
        var href = link ? String(link.getAttribute("href") || link.getAttribute("xlink:href") ||
                                 "").replace(/[\s\u0000-\u001f]/g, "").toLowerCase() : "";
        var tag = element.tagName.toUpperCase();
        if (!link && tag !== "FORM" && tag !== "BUTTON" && tag !== "INPUT") {
            element.dispatchEvent(new MouseEvent("click", {bubbles: false}));
        } else if (link === element && href.indexOf("javascript:") === 0) {
            element.dispatchEvent(new MouseEvent("click", {bubbles: true, cancelable: true}));
        }
    });
    return true;
})();
)JS";

const char* kInspect = R"JS(
(function () {
    return [document.documentElement.outerHTML.indexOf("HOS" + "TILE") >= 0 ? "marker" : "",
            String(document.querySelectorAll("main.items .item-actions button").length),
            document.baseURI, location.href].join("\n");
})();
)JS";

void Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QVariant Run(QWebEnginePage& page, const char* script) {
    QVariant result;
    QEventLoop loop;
    page.runJavaScript(QString::fromUtf8(script), [&](const QVariant& value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// Returns the reasons the page failed; empty when it passed.
std::vector<std::string> CheckPage(QWebEngineProfile& profile, const std::filesystem::path& file,
                                   bool expectRefusals) {
    std::vector<std::string> failures;
    WatchedPage page(&profile);
    QStringList titles;
    QObject::connect(&page, &QWebEnginePage::titleChanged,
                     [&](const QString& title) { titles << title; });
    bool loaded = false;
    QEventLoop loop;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    page.load(url);
    loop.exec();
    if (!loaded)
        failures.push_back("the page did not load");

    Wait(500);
    Run(page, kProvoke);
    Wait(1500);
    const QStringList state = Run(page, kInspect).toString().split('\n');
    if (state.size() != 4) {
        failures.push_back("the page could not be inspected");
        return failures;
    }
    if (!state[0].isEmpty())
        failures.push_back("a hostile marker is in the document");
    if (state[1].toInt() == 0)
        failures.push_back("the style's own script did not run (no command buttons)");
    if (!state[2].startsWith("file:"))
        failures.push_back("the base address moved to " + state[2].toStdString());
    if (QUrl(state[3]) != url)
        failures.push_back("the page left its file for " + state[3].toStdString());
    for (const QString& title : titles)
        if (title.contains("HOSTILE") || title.contains("BrontleCommand"))
            failures.push_back("the title became " + title.toStdString());
    if (expectRefusals && page.refusals == 0)
        failures.push_back("the policy refused nothing, so nothing hostile was tried");
    std::printf("%-28s %3d refused by the policy, %s\n",
                (file.parent_path().filename() / file.filename()).string().c_str(), page.refusals,
                failures.empty() ? "ok" : "FAILED");
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::filesystem::path stylesFolder =
        std::filesystem::path(BRONTLE_BUILD_APP_DIR) / "Styles";
    std::vector<std::filesystem::path> archives; // none given: every style of the build
    const char* corporaFromEnv = std::getenv("BRONTLE_CORPORA_DIR");
    std::filesystem::path corpus =
        std::filesystem::path(corporaFromEnv && *corporaFromEnv ? corporaFromEnv
                                                                : BRONTLE_CORPORA_DIR) /
        "feedparser/wellformed/sanitize";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--style")
            archives.push_back(argv[i + 1]);
        else if (option == "--corpus")
            corpus = argv[i + 1];
    }

    if (archives.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(stylesFolder))
            if (entry.path().extension() == ".srs")
                archives.push_back(entry.path());
        std::sort(archives.begin(), archives.end());
    }

    QTemporaryDir temp;

    QWebEngineProfile profile; // off the record: nothing is kept
    LocalOnlyInterceptor interceptor;
    profile.setUrlRequestInterceptor(&interceptor);

    struct Page {
        std::filesystem::path file;
        bool expectRefusals;
    };
    std::vector<Page> pages;
    // The shared corpus lies beside a checkout, not in it: a user's clone checks our own hostile
    // items alone and says so; CI (BRONTLE_REQUIRE_CORPORA) fails without it.
    std::error_code corpusError;
    const bool haveCorpus = std::filesystem::is_directory(corpus, corpusError);
    if (!haveCorpus) {
        std::printf("corpus not found at %s (set BRONTLE_CORPORA_DIR to the folder holding the "
                    "shared corpora): its pages are skipped\n",
                    corpus.string().c_str());
        const char* required = std::getenv("BRONTLE_REQUIRE_CORPORA");
        if (required && *required && std::string_view(required) != "0")
            return 1;
    }
    const std::vector<HostileItem> corpusItems =
        haveCorpus ? SanitizerCorpusItems(corpus) : std::vector<HostileItem>{};
    for (const std::filesystem::path& archive : archives) {
        const std::filesystem::path style =
            std::filesystem::path(temp.path().toStdString()) / archive.stem();
        std::filesystem::create_directories(style);
        PrepareStyle(stylesFolder / "Classic.srs", archive, style);
        for (const bool filtered : {false, true}) {
            const std::string mode = filtered ? "-filtered" : "-unfiltered";
            pages.push_back(
                {RenderHostilePage(OwnHostileItems(), true, filtered, style, "own" + mode),
                 !filtered});
            pages.push_back(
                {RenderHostilePage(DanglingScriptItems(), true, filtered, style, "dangling" + mode),
                 !filtered});
            if (!haveCorpus)
                continue;
            std::vector<HostileItem> items;
            for (const HostileItem& item : corpusItems)
                if (filtered || !RefreshesThePage(item))
                    items.push_back(item);
            pages.push_back(
                {RenderHostilePage(items, false, filtered, style, "corpus" + mode), !filtered});
        }
    }

    int failed = 0;
    for (const Page& page : pages) {
        const std::vector<std::string> failures =
            CheckPage(profile, page.file, page.expectRefusals);
        for (const std::string& failure : failures)
            std::printf(
                "  %s: %s\n",
                (page.file.parent_path().filename() / page.file.filename()).string().c_str(),
                failure.c_str());
        failed += failures.empty() ? 0 : 1;
    }
    std::printf("%zu pages, %d failed\n", pages.size(), failed);
    return failed;
}
