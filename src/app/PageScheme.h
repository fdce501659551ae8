#pragma once
// The program's own pages in the reading pane: the rendered item pages (with the unpacked style
// beside them) and the start page are shown from addresses of a URL scheme of the program's own,
// "brontle-page:", never from file: addresses.
//
// A page shown from a file: address has the powers of a local file: a script that slips past the
// page's policy could read other local files and send them away. Pages of this scheme have an
// origin of their own, which gives them no local-file access, yet lets them load pictures, media
// and styles from web sites as any web page can.
//
//     brontle-page://pages/<path>    a file inside the folder the display step writes pages to
//     brontle-page://start/<path>    a file inside the application folder's "Start/" folder
//     brontle-page://editor/<path>   a file inside the application folder's "Editor/" folder (the
//                                    weblog editor's design page)
//     brontle-page://pictures/<key>  a picture the user chose from the disk in the weblog editor,
//                                    by a random key handed out when it was chosen
//
// The handler serves regular files inside those folders only (no "..", no symbolic link that
// leads out, nothing else on disk) and the chosen pictures by their keys, answers GET and HEAD
// only, and only to the program itself or to its own pages: a web page cannot load or open them.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

class QWebEngineProfile;

namespace brontle {

inline constexpr char kPageScheme[] = "brontle-page";
inline constexpr char kPageFilesHost[] = "pages";
inline constexpr char kStartPageHost[] = "start";
inline constexpr char kEditorHost[] = "editor";
inline constexpr char kPicturesHost[] = "pictures";

// Declares the scheme to the browser engine. Must run before the QApplication is made, in every
// program that shows the reading pane; a second call does nothing.
void RegisterPageScheme();

// The folder the display step writes page files to (the program's temporary folder), and the
// start page's folder; without a trailing slash.
QString PageFilesFolder();
QString StartPageFolder();
// The weblog editor's folder in the application folder.
QString EditorPageFolder();

// The address a picture file the user chose is shown from: a new random key for the file, valid
// for the rest of the run. Only files handed in here are served under "pictures".
QUrl PictureAddressOfChosenFile(const QString& file);
// The file behind a picture address; empty for any other address or an unknown key.
QString ChosenFileOfPictureAddress(const QUrl& address);

// The address of a file inside one of the two folders; an invalid QUrl for any other file. The
// file need not exist yet.
QUrl PageAddressOfFile(const QString& file);
// The file an address of the scheme names (not checked against the disk); empty for any other
// address and for paths that climb out of their folder.
QString PageFileOfAddress(const QUrl& address);
// Whether the address is one of the scheme's.
bool IsProgramPageUrl(const QUrl& address);

// The file the handler serves for an address: an existing regular file whose real path (symbolic
// links resolved) lies inside its folder, or the chosen picture of a picture address. Nothing
// otherwise.
std::optional<QString> ResolvePageFile(const QUrl& address);

// Page files are written in UTF-16 with a byte-order mark. A page in UTF-16 would make the
// engine read every web style sheet and script without a charset of its own as UTF-16 too, so
// such files are served as UTF-8: the text of a file that starts with a UTF-16 byte-order mark
// in UTF-8, nothing for any other file.
std::optional<QByteArray> Utf8OfUtf16Text(const QByteArray& bytes);

// The MIME type a page's file is served with, from its name ("text/html" for "0.html").
QByteArray PageFileMimeType(const QString& file);

class TPageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// Installs the handler on the profile (once; later calls find it there).
void InstallPageScheme(QWebEngineProfile* profile);

} // namespace brontle
