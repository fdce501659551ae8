#include "app/WeblogEditorPages.h"

#include "app/BrowserPage.h"
#include "app/PageScheme.h"
#include "app/WeblogEditorText.h"
#include "dialogs/OpenOutside.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace brontle {

QUrl EditorPageUrl() {
    QUrl address;
    address.setScheme(QLatin1String(kPageScheme));
    address.setHost(QLatin1String(kEditorHost));
    address.setPath(QStringLiteral("/editormain.html"));
    return address;
}

namespace {

// The editor's pages come from the program's own scheme, as the reading pane's do: whatever a
// body slips past their policy, it cannot read local files.
void KeepFromLocalFiles(QWebEnginePage& page) {
    InstallPageScheme(page.profile());
    page.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // The engine hands an address of another program to the desktop only after a click, and
    // asks acceptNavigationRequest first, where only web and mail addresses get through.
    page.settings()->setUnknownUrlSchemePolicy(
        QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

} // namespace

TEditorDesignPage::TEditorDesignPage(QObject* parent) : QWebEnginePage(parent) {
    KeepFromLocalFiles(*this);
    // The plain-text paste reads the clipboard through the page's paste command.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

bool TEditorDesignPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // The surface is the only page this view ever shows; frames are refused by its policy.
    return isMainFrame && url.adjusted(QUrl::RemoveFragment) == EditorPageUrl();
}

QWebEnginePage* TEditorDesignPage::createWindow(WebWindowType) {
    return nullptr;
}

bool TEditorDesignPage::javaScriptPrompt(const QUrl&, const QString& question,
                                         const QString& preset, QString* answer) {
    const QString caption =
        promptCaption_.isEmpty() ? QStringLiteral("Weblog Item") : promptCaption_;
    std::optional<QString> given;
    if (askText) {
        given = askText(caption, question, preset);
    } else {
        bool ok = false;
        QWebEngineView* shown = QWebEngineView::forPage(this);
        QWidget* owner = shown ? shown->window() : nullptr;
        const QString text =
            QInputDialog::getText(owner, caption, question, QLineEdit::Normal, preset, &ok);
        if (ok)
            given = text;
    }
    if (!given)
        return false;
    if (answer)
        *answer = *given;
    return true;
}

TEditorPreviewPage::TEditorPreviewPage(QObject* parent) : QWebEnginePage(parent) {
    KeepFromLocalFiles(*this);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    openOutside = [](const QUrl& url) { OpenOutside(url); };
}

bool TEditorPreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                                 bool isMainFrame) {
    if (!isMainFrame)
        return MayShowInFrame(url); // frames from the web, as the page's policy allows them
    if (url.adjusted(QUrl::RemoveFragment) == allowed_.adjusted(QUrl::RemoveFragment))
        return true;
    if (type == NavigationTypeLinkClicked && MayOpenOutside(url) && openOutside)
        openOutside(url);
    return false;
}

QWebEnginePage* TEditorPreviewPage::createWindow(WebWindowType) {
    return nullptr;
}

std::optional<QVariant> RunScriptAndWait(QWebEnginePage* page, const QString& script,
                                         int timeoutMs) {
    if (!page)
        return std::nullopt;
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page->runJavaScript(GuardedScript(script), [answer, waiting](const QVariant& value) {
        answer->done = true;
        answer->value = value;
        if (waiting)
            waiting->quit();
    });
    if (!answer->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!answer->done)
        return std::nullopt;
    const QVariantMap result = answer->value.toMap();
    if (!result.value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return result.value(QStringLiteral("value"));
}

} // namespace brontle
