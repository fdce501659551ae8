#include "app/PageScheme.h"

#include "platform/BRPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <map>
#include <mutex>

namespace brontle {

namespace {

QString CleanFolder(const std::string& folder) {
    return QDir::cleanPath(QString::fromStdString(folder));
}

// The folder behind a host of the scheme; empty for unknown hosts.
QString FolderOfHost(const QString& host) {
    if (host == QLatin1String(kPageFilesHost))
        return PageFilesFolder();
    if (host == QLatin1String(kStartPageHost))
        return StartPageFolder();
    if (host == QLatin1String(kEditorHost))
        return EditorPageFolder();
    return {};
}

// The picture files chosen in this run, by their keys. The handler reads it on the engine's
// behalf while an editor may be adding to it.
struct TChosenPictures {
    std::mutex mutex;
    std::map<QString, QString> fileOfKey;
};

TChosenPictures& ChosenPictures() {
    static TChosenPictures pictures;
    return pictures;
}

// 128 bits from the system's secure source: a page cannot guess another picture's key.
QString NewPictureKey() {
    quint32 words[4] = {};
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

} // namespace

void RegisterPageScheme() {
    if (QWebEngineUrlScheme::schemeByName(kPageScheme).name() == kPageScheme)
        return;
    QWebEngineUrlScheme scheme(kPageScheme);
    // Host syntax makes the addresses hierarchical, so the pages' relative references (the
    // style's sheet and script beside them) resolve, and gives the pages a proper origin.
    // No local-scheme flags: the pages get no access to file: addresses.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString PageFilesFolder() {
    return CleanFolder(GetTempFolder());
}

QString StartPageFolder() {
    return CleanFolder(GetApplicationFolder() + "/Start");
}

QString EditorPageFolder() {
    return CleanFolder(GetApplicationFolder() + "/Editor");
}

QUrl PictureAddressOfChosenFile(const QString& file) {
    if (file.isEmpty())
        return {};
    const QString key = NewPictureKey();
    {
        TChosenPictures& pictures = ChosenPictures();
        const std::lock_guard lock(pictures.mutex);
        pictures.fileOfKey[key] = QFileInfo(file).absoluteFilePath();
    }
    QUrl address;
    address.setScheme(QLatin1String(kPageScheme));
    address.setHost(QLatin1String(kPicturesHost));
    address.setPath(QLatin1Char('/') + key);
    return address;
}

QString ChosenFileOfPictureAddress(const QUrl& address) {
    if (!IsProgramPageUrl(address) || address.host() != QLatin1String(kPicturesHost))
        return {};
    const QString key = address.path().mid(1);
    TChosenPictures& pictures = ChosenPictures();
    const std::lock_guard lock(pictures.mutex);
    const auto found = pictures.fileOfKey.find(key);
    return found == pictures.fileOfKey.end() ? QString() : found->second;
}

QUrl PageAddressOfFile(const QString& file) {
    if (file.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    for (const char* host : {kPageFilesHost, kStartPageHost}) {
        const QString folder = FolderOfHost(QLatin1String(host));
        if (folder.isEmpty() || !path.startsWith(folder + QLatin1Char('/')))
            continue;
        QUrl address;
        address.setScheme(QLatin1String(kPageScheme));
        address.setHost(QLatin1String(host));
        address.setPath(path.mid(folder.size()), QUrl::DecodedMode);
        return address;
    }
    return {};
}

QString PageFileOfAddress(const QUrl& address) {
    if (!IsProgramPageUrl(address))
        return {};
    const QString folder = FolderOfHost(address.host());
    const QString path = address.path(QUrl::FullyDecoded);
    if (folder.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return {};
    // The engine removes dot segments before a request reaches us, but an escaped slash decodes
    // into new ones ("..%2F.."): look at the decoded path.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return {};
    for (const QString& segment : segments)
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return {};
    return folder + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

bool IsProgramPageUrl(const QUrl& address) {
    return address.scheme() == QLatin1String(kPageScheme);
}

std::optional<QString> ResolvePageFile(const QUrl& address) {
    if (address.host() == QLatin1String(kPicturesHost)) {
        const QString chosen = ChosenFileOfPictureAddress(address);
        if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
            return std::nullopt;
        return chosen;
    }
    const QString file = PageFileOfAddress(address);
    if (file.isEmpty())
        return std::nullopt;
    const QFileInfo info(file);
    if (!info.isFile())
        return std::nullopt;
    // A symbolic link inside the folder may point anywhere: compare real paths.
    const QString real = info.canonicalFilePath();
    const QString folder = QFileInfo(FolderOfHost(address.host())).canonicalFilePath();
    if (real.isEmpty() || folder.isEmpty() || !real.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    return real;
}

std::optional<QByteArray> Utf8OfUtf16Text(const QByteArray& bytes) {
    std::optional<QStringConverter::Encoding> encoding;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    if (!encoding)
        return std::nullopt;
    QStringDecoder decoder(*encoding); // drops the byte-order mark
    const QString text = decoder(bytes);
    return text.toUtf8();
}

QByteArray PageFileMimeType(const QString& file) {
    static const QMimeDatabase types;
    return types.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8();
}

void TPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QByteArray method = job->requestMethod();
    if (method != "GET" && method != "HEAD") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Navigations the program starts have no initiator; subresources of our own pages come from
    // the scheme itself. A web page may neither open nor embed our pages.
    const QUrl initiator = job->initiator();
    if (!initiator.isEmpty() && initiator.scheme() != QLatin1String(kPageScheme)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const std::optional<QString> file = ResolvePageFile(job->requestUrl());
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile source(*file);
    if (!source.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    QByteArray contentType = PageFileMimeType(*file);
    QByteArray content = source.readAll();
    const bool picture = job->requestUrl().host() == QLatin1String(kPicturesHost);
    if (std::optional<QByteArray> utf8 = picture ? std::nullopt : Utf8OfUtf16Text(content)) {
        content = std::move(*utf8);
        contentType += "; charset=utf-8";
    }
    auto* device = new QBuffer;
    device->setData(content);
    device->open(QIODevice::ReadOnly);
    // The engine reads the device on its own thread until the job goes; the device is ours.
    connect(job, &QObject::destroyed, device, &QObject::deleteLater);
    job->reply(contentType, device);
}

void InstallPageScheme(QWebEngineProfile* profile) {
    if (!profile || profile->urlSchemeHandler(kPageScheme))
        return;
    profile->installUrlSchemeHandler(kPageScheme, new TPageSchemeHandler(profile));
}

} // namespace brontle
