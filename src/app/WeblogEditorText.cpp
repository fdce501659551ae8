/*
 * Builds, as plain strings, the JavaScript expressions the editor's design page runs, the preview
 * page, the body "Weblog This" starts with and the expanded now-playing text. Every value placed
 * inside a script passes through JavaScriptString, so user text lands only inside a quoted
 * literal. The interface calls share one shape, Yr with three such literals, and arguments a call
 * does not use go as empty strings. The last two functions return fixed lists for the style and
 * font-size boxes.
 */
#include "app/WeblogEditorText.h"

#include "render/BRContentSecurity.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brontle {

namespace {

// The id is placed as it stands between single quotes by the table-of-contents, paste and
// formatting scripts, not through JavaScriptString.
QString EditorId() {
    return QString::fromLatin1(kEditorContentId);
}

// Each argument is quoted by JavaScriptString, so a command or value holding quotes or a closing
// parenthesis stays inside its literal: command bold with an empty value gives Yr("wysiwygExec",
// "bold", "").
QString PageCall(const QString& functionName, const QString& command, const QString& value) {
    return QStringLiteral("Yr(%1, %2, %3)")
        .arg(JavaScriptString(functionName), JavaScriptString(command), JavaScriptString(value));
}

} // namespace

QString JavaScriptString(const QString& text) {
    // A JSON array's element is a valid JavaScript literal; U+2028 and U+2029 end a line in
    // older script engines, so they are escaped as well.
    QString literal =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // Strip the array's brackets: the text x serialises to ["x"] of size 5, and mid(1, 3) leaves
    // "x" with its quotes.
    literal = literal.mid(1, literal.size() - 2);
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    // "</script>" inside a literal cannot end anything here, but keep the text inert anyway.
    literal.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return literal;
}

QString ExecCommandScript(const QString& command) {
    return PageCall(QStringLiteral("wysiwygExec"), command, QString());
}

QString ExecCommandWithValueScript(const QString& command, const QString& value) {
    return PageCall(QStringLiteral("wysiwygExecParam"), command, value);
}

// The style name takes the third argument and the command slot stays empty, whereas
// ExecCommandScript puts its command second.
QString SetParagraphStyleScript(const QString& styleName) {
    return PageCall(QStringLiteral("wysiwygSetStyle"), QString(), styleName);
}

QString PageDialogScript(const QString& functionName) {
    return PageCall(functionName, QString(), QString());
}

QString InsertTableOfContentsScript() {
    return QStringLiteral("wysiwygInsertTOC('%1', '')").arg(EditorId());
}

QString PasteTextScript() {
    return QStringLiteral("wysiwygPasteText('%1')").arg(EditorId());
}

QString RemoveOfficeFormattingScript() {
    return QStringLiteral("wysiwygFixFormatting('%1')").arg(EditorId());
}

// The file address takes the command's slot and the picture address the value's.
QString InsertPictureScript(const QString& fileAddress, const QString& pictureAddress) {
    return PageCall(QStringLiteral("wysiwygInsertPicture"), fileAddress, pictureAddress);
}

QString ReadContentScript() {
    return QStringLiteral("wysiwygReadContent()");
}

// The content goes straight to wysiwygSetContent as one quoted literal, not through Yr.
QString SetContentScript(const QString& content) {
    return QStringLiteral("wysiwygSetContent(%1)").arg(JavaScriptString(content));
}

// The script is inserted as it stands, so it must be a single expression for the object literal to
// stay whole.
QString GuardedScript(const QString& script) {
    // The value of a try statement is its block's: no function and no eval (which the page's
    // policy refuses) between the page and the script.
    return QStringLiteral("try { ({ok: true, value: (%1)}) } "
                          "catch (e) { ({ok: false, error: String(e)}) }")
        .arg(script);
}

QString PreviewPage(const QString& body) {
    static const char* const kRules[] = {
        "HTML { background-color: white; padding: 0; margin: 0; border: 0 }",
        "BODY { margin: 0; padding: 5px; font-family: Arial, sans-serif; font-size: 12px }",
        "P, PRE, ADDRESS { margin: 0.2em 0 0.6em 0 }",
        "BLOCKQUOTE {margin: 0.6em 1em 0.8em 1em; font-size: 1em; color: #111; font-style: "
        "italic }",
        "H1 { font-size: 2em; margin: 0.4em 0 0.4em 0 }",
        "H2 { font-size: 1.7em; margin: 0.4em 0 0.3em 0 }",
        "H3 { font-size: 1.4em; margin: 0.3em 0 0.3em 0 }",
        "H4 { font-size: 1.2em; margin: 0.3em 0 0.2em 0 }",
        "H5 { font-size: 1em; margin: 0.2em 0 0.2em 0 }",
        "H6 { font-size: 0.8em; margin: 0.2em 0 0.2em 0 }",
        " UL, OL, DIR, MENU, DL { margin-top: 0.4em; margin-bottom: 0.7em }",
        " DT { font-weight: 600; margin: 0.2em 0 0.4em 0 }",
        " DD { margin: 0.2em 2em 0.6em 2em }",
    };
    // The policy comes first in the head: a nonce no element of the page carries, so the body's
    // scripts and event attributes never run, as in the reading pane.
    QString page = QStringLiteral("<html><head>");
    page += QString::fromStdString(ContentSecurityMetaElement(NewScriptNonce()));
    page += QStringLiteral("<meta charset=\"utf-8\"><style type=\"text/css\">");
    // Each rule ends in a closing brace, so they are joined with no separator.
    for (const char* rule : kRules)
        page += QLatin1String(rule);
    page += QStringLiteral("</style></head>");
    // The body follows the head as it is; no BODY element is added around it.
    page += body;
    page += QStringLiteral("</html>");
    return page;
}

QString WeblogThisContent(const std::vector<TQuotedItem>& items) {
    // An empty selection gives an empty string, not an empty blockquote.
    if (items.empty())
        return {};
    QString content = QStringLiteral("&nbsp;<p></p><blockquote>");
    for (const TQuotedItem& item : items) {
        // Only the permalink is HTML-escaped, for the href attribute; description and title are
        // inserted as they stand.
        content += QStringLiteral("<div><a href=\"") + item.permalink.toHtmlEscaped() +
                   QStringLiteral("\">") + item.description + QStringLiteral("</a><p>") +
                   item.title + QStringLiteral("</p></div>");
    }
    return content;
}

QString ExpandNowPlayingTemplate(const QString& pattern, const TNowPlayingTrack& track) {
    // One pass over the template: a value that itself holds "%A" stays as it is.
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A % at the very end, or one followed by a letter other than B, A, S or D, is copied as
        // it stands: %x yields %x over two iterations.
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar code = pattern[i + 1];
            const QString* value = code == QLatin1Char('B')   ? &track.album
                                   : code == QLatin1Char('A') ? &track.artist
                                   : code == QLatin1Char('S') ? &track.title
                                   : code == QLatin1Char('D') ? &track.duration
                                                              : nullptr;
            if (value) {
                out += value->toHtmlEscaped();
                // Skip the code letter. Example: "%A - %S" with artist A&B and title X gives
                // "A&amp;B - X".
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

QStringList ParagraphStyleNames() {
    return {QStringLiteral("Normal"),        QStringLiteral("Formatted"),
            QStringLiteral("Address"),       QStringLiteral("Heading 1"),
            QStringLiteral("Heading 2"),     QStringLiteral("Heading 3"),
            QStringLiteral("Heading 4"),     QStringLiteral("Heading 5"),
            QStringLiteral("Heading 6"),     QStringLiteral("Numbered List"),
            QStringLiteral("Bulleted List"), QStringLiteral("Directory List"),
            QStringLiteral("Menu List"),     QStringLiteral("Definition Term"),
            QStringLiteral("Definition"),    QStringLiteral("Paragraph")};
}

QStringList FontSizeNames() {
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
}

} // namespace brontle
