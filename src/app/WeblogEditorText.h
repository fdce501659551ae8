#pragma once
// The texts the weblog editor builds: the scripts that drive its design page, the preview page,
// the body "Weblog This" starts with and the expanded now-playing template. Pure functions, so
// each is tested without a window.
#include <QString>
#include <QStringList>

#include <vector>

namespace brontle {

// The name the design page's editing surface is known by (its id is this + "Frame").
inline constexpr char kEditorContentId[] = "morvaneWysiwygPrefix4060f55195949";

// A JavaScript string literal (quoted, escaped) holding the text: whatever a value holds, the
// script around it stays as written.
QString JavaScriptString(const QString& text);

// The scripts of the design page's interface; each is one expression.
QString ExecCommandScript(const QString& command);
QString ExecCommandWithValueScript(const QString& command, const QString& value);
QString SetParagraphStyleScript(const QString& styleName);
// A command the page carries out with its own question (colours, symbols, links).
QString PageDialogScript(const QString& functionName);
QString InsertTableOfContentsScript();
QString PasteTextScript();
QString RemoveOfficeFormattingScript();
// Inserts a picture the user chose from the disk: the body keeps its file address, the page shows
// it from its picture address (PictureAddressOfChosenFile).
QString InsertPictureScript(const QString& fileAddress, const QString& pictureAddress);
// Evaluates to the body. The body travels through the page script's own functions, never
// through a form field or an element found by its name: the body's own elements cannot stand in.
QString ReadContentScript();
QString SetContentScript(const QString& content);
// Wraps an expression so that it evaluates to {ok: true, value: ...} or {ok: false, error: ...}:
// the caller learns whether it ran.
QString GuardedScript(const QString& script);

// The preview page of a body: the fixed header with its styles, the body, "</html>". The header
// starts with a policy under which no script of the body runs.
QString PreviewPage(const QString& body);

// One item "Weblog This" quotes.
struct TQuotedItem {
    QString title;
    QString description;
    QString permalink;
};
QString WeblogThisContent(const std::vector<TQuotedItem>& items);

// The track a media player reports.
struct TNowPlayingTrack {
    QString album;
    QString artist;
    QString title;
    QString duration;
    bool empty() const {
        return album.isEmpty() && artist.isEmpty() && title.isEmpty() && duration.isEmpty();
    }
};
// The account's template with "%B" album, "%A" artist, "%S" title and "%D" duration, replaced
// in that order. The values are HTML-escaped: the template is markup, the values are text.
QString ExpandNowPlayingTemplate(const QString& pattern, const TNowPlayingTrack& track);

// The style box's entries, font sizes and the formatting commands with the page call each makes.
QStringList ParagraphStyleNames();
QStringList FontSizeNames();

} // namespace brontle
