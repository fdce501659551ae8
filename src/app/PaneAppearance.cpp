#include "app/PaneAppearance.h"

#include "app/AppearancePalette.h"
#include "app/PageScheme.h"

#include <QApplication>
#include <QPalette>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace brontle {

namespace {

constexpr const char* kMarkScriptName = "brontle-color-scheme";

} // namespace

QString ColorSchemeMarkScript(TBRColorScheme scheme) {
    const QString name = QString::fromLatin1(ColorSchemeName(scheme).data(),
                                             qsizetype(ColorSchemeName(scheme).size()));
    const QString attribute =
        QString::fromLatin1(kColorSchemeAttribute.data(), qsizetype(kColorSchemeAttribute.size()));
    const QString change =
        name.isEmpty() ? QStringLiteral("root.removeAttribute('%1');").arg(attribute)
                       : QStringLiteral("root.setAttribute('%1', '%2');").arg(attribute, name);
    // Run as a page is made, the root element may not be there yet: it is marked the moment it
    // is, before anything of the page is drawn.
    return QStringLiteral("(function () {\n"
                          "    if (location.protocol !== '%1:')\n"
                          "        return;\n"
                          "    function mark() {\n"
                          "        var root = document.documentElement;\n"
                          "        if (root) {\n"
                          "            %2\n"
                          "        }\n"
                          "        return root !== null;\n"
                          "    }\n"
                          "    if (!mark())\n"
                          "        new MutationObserver(function (changes, observer) {\n"
                          "            if (mark())\n"
                          "                observer.disconnect();\n"
                          "        }).observe(document, {childList: true});\n"
                          "})();\n")
        .arg(QLatin1String(kPageScheme), change);
}

TPaneAppearance::TPaneAppearance(QWebEnginePage* page) : QObject(page), page_(page) {
    connect(&AppearanceNotifier(), &TAppearanceNotifier::schemeChanged, this,
            &TPaneAppearance::apply);
    connect(page_, &QWebEnginePage::urlChanged, this, &TPaneAppearance::updateBackground);
    apply();
}

void TPaneAppearance::apply() {
    const TBRColorScheme scheme = PageColorScheme();
    // Until the program chose a scheme its pages are unmarked and the engine decides.
    if (scheme == TBRColorScheme::Unmarked)
        return;
    const QString source = ColorSchemeMarkScript(scheme);

    // Pages made from now on: marked as soon as their root element exists, before anything of
    // them is drawn.
    QWebEngineScriptCollection& scripts = page_->scripts();
    for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(kMarkScriptName)))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kMarkScriptName));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    scripts.insert(script);

    // The page on show.
    page_->runJavaScript(source, QWebEngineScript::ApplicationWorld);
    updateBackground();
}

void TPaneAppearance::updateBackground() {
    if (PageColorScheme() == TBRColorScheme::Unmarked)
        return;
    const QUrl url = page_->url();
    const bool own =
        url.isEmpty() || url.scheme() == QLatin1String("about") || IsProgramPageUrl(url);
    page_->setBackgroundColor(own ? QApplication::palette().color(QPalette::Base)
                                  : QColor(Qt::white));
}

} // namespace brontle
