#include "app/PageScheme.h"

#include "platform/BRPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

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
    return {};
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
    if (std::optional<QByteArray> utf8 = Utf8OfUtf16Text(content)) {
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
