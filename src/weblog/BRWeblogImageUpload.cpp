// Uploading the pictures a post shows from the local disk, through the weblog server
// (metaWeblog.newMediaObject) or through FTP, and putting their web addresses into the body.
#include "weblog/BRWeblogProxy.h"

#include "common/BRHandle.h"
#include "common/BRUri.h"
#include "common/PCRE.h"
#include "retrieval/BRHttpClient.h"
#include "retrieval/BRProxySettings.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace brontle {

namespace {

// The largest picture sent.
constexpr std::uintmax_t kMaxImageBytes = 32u * 1024u * 1024u;

// Only picture files leave the computer this way: a body that came from a server or a web page
// must not be able to name any other local file and have it published.
bool IsPictureFile(const std::filesystem::path& path) {
    // The extension is lowercased first, so "photo.JPG" passes. A file with no extension gives an
    // empty string and is refused.
    static const char* const kExtensions[] = {".png",  ".jpg", ".jpeg", ".gif", ".bmp",
                                              ".webp", ".svg", ".ico",  ".tif", ".tiff"};
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* known : kExtensions)
        if (extension == known)
            return true;
    return false;
}

// "%XX" escapes, "%%" as "%", "+" as a blank; a malformed escape raises.
std::string DecodeImagePath(std::string_view text) {
    // Turns "My%20Pics/a+b.png" into "My Pics/a b.png", and "100%%.png" into "100%.png".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9')
                    return h - '0';
                if (h >= 'a' && h <= 'f')
                    return h - 'a' + 10;
                if (h >= 'A' && h <= 'F')
                    return h - 'A' + 10;
                return -1;
            };
            // Needs two more characters after the '%': in "a%4" (size 3, '%' at 1) i + 2 is 3,
            // which is not below 3, so it throws.
            if (i + 2 >= text.size() + 0 || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0)
                throw std::runtime_error("Malformed escape in the image address " +
                                         std::string(text));
            // "%41" gives 4 * 16 + 1 = 65.
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        }
    }
    return out;
}

// The local file of a path as written after "file:///", when it is a picture that may be sent.
std::optional<std::filesystem::path> LocalPicture(const std::string& writtenPath) {
    std::filesystem::path path = "/" + DecodeImagePath(writtenPath);
    std::error_code error;
    // The error_code overloads do not throw, so a missing or unreadable file is simply skipped
    // here.
    if (!std::filesystem::is_regular_file(path, error) || !IsPictureFile(path))
        return std::nullopt;
    auto size = std::filesystem::file_size(path, error);
    // Files over kMaxImageBytes (32 MiB), or whose size can't be read, are skipped without any
    // report.
    if (error || size > kMaxImageBytes)
        return std::nullopt;
    return path;
}

// Reads the whole file into one string; if the file can't be opened it throws, and
// UploadWrittenPaths catches that.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty())
        return;
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // scanned again and the loop ends. For example, replacing "a" with "aa" in "a" gives "aa"
    // after a single pass.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The paths written after "file:///" in the sources of the body's pictures, each once, in order.
std::vector<std::string> LocalImagePaths(const std::string& body) {
    static const IRegexPtr kLocalImage =
        RegexCreate(R"(<img\s[^>]*src\s*=\s*(['"])file:///([^>]*?)\1)", {TRegexOption::Caseless});
    std::vector<std::string> paths;
    IMatchCollectionPtr matches = kLocalImage->Matches(body);
    for (int i = 0; i < matches->Count(); ++i) {
        std::string path = matches->Items(i)->Groups()->Items(2)->Value();
        // Empty paths are skipped, and a picture shown twice is listed once. ReplaceAll later
        // rewrites every place it appears.
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    }
    return paths;
}

void ReleaseCurl(CURL* handle) {
    curl_easy_cleanup(handle);
}

// Returns the number of bytes read; 0 at the end of the stream tells libcurl the upload is
// complete.
size_t ReadFromStream(char* buffer, size_t size, size_t count, void* stream) {
    auto* in = static_cast<std::istream*>(stream);
    in->read(buffer, static_cast<std::streamsize>(size * count));
    return static_cast<size_t>(in->gcount());
}

std::string EscapeSegment(CURL* curl, const std::string& text) {
    UniqueHandle<char, [](char* p) { curl_free(p); }> escaped(
        curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size())));
    // curl_free releases the escaped copy through UniqueHandle; a null result gives an empty
    // segment.
    return escaped ? std::string(escaped.get()) : std::string();
}

} // namespace

// Finds every "file:" address that follows an "=" or a "url(", with or without quotes, each once
// and in order. Synchronise uses it to keep posts with local addresses from going out.
std::vector<std::string> LocalAddressesIn(const std::string& body) {
    // An attribute's value (quoted or not) or a style sheet's url() that starts with "file:".
    static const IRegexPtr kLocalAddress =
        RegexCreate(R"((?:=\s*|url\(\s*)["']?\s*(file:[^"'\s>)]*))", {TRegexOption::Caseless});
    std::vector<std::string> addresses;
    IMatchCollectionPtr matches = kLocalAddress->Matches(body);
    for (int i = 0; i < matches->Count(); ++i) {
        std::string address = matches->Items(i)->Groups()->Items(1)->Value();
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(std::move(address));
    }
    return addresses;
}

void TBRWeblogApiProxy::UploadImages(TPostDetail& post, int uploadType) {
    // This overload asks no one: every local picture the body names goes to UploadWrittenPaths.
    UploadWrittenPaths(post, uploadType, LocalImagePaths(post.Description));
}

std::vector<std::string> TBRWeblogApiProxy::UploadImages(TPostDetail& post, int uploadType,
                                                         const TLocalPictureConsent& consent) {
    // Any other upload type uploads nothing and keeps nothing back.
    if (uploadType != iutMetaWeblog && uploadType != iutFtp)
        return {};
    std::set<std::filesystem::path> chosen;
    for (const std::string& path : consent.chosen)
        chosen.insert(std::filesystem::path(path).lexically_normal());
    std::vector<std::string> allowed;
    std::vector<std::string> others;     // as written
    std::vector<std::string> otherFiles; // their local paths, for the question
    for (const std::string& written : LocalImagePaths(post.Description)) {
        std::optional<std::filesystem::path> file;
        try {
            file = LocalPicture(written);
        } catch (const std::exception&) {
            // A malformed address names no file: nothing is uploaded for it.
        }
        if (!file)
            continue;
        if (chosen.count(file->lexically_normal())) {
            allowed.push_back(written);
        } else {
            others.push_back(written);
            otherFiles.push_back(file->string());
        }
    }
    std::vector<std::string> kept;
    if (!others.empty()) {
        // Without an allowOthers callback, or when it says no, the unchosen pictures stay local
        // and their file paths are returned.
        if (consent.allowOthers && consent.allowOthers(otherFiles))
            allowed.insert(allowed.end(), others.begin(), others.end());
        else
            kept = std::move(otherFiles);
    }
    UploadWrittenPaths(post, uploadType, allowed);
    return kept;
}

void TBRWeblogApiProxy::UploadWrittenPaths(TPostDetail& post, int uploadType,
                                           const std::vector<std::string>& paths) {
    if (uploadType != iutMetaWeblog && uploadType != iutFtp)
        return;
    if (paths.empty())
        return;
    // An exception from reading a file or from the FTP transfer ends the remaining uploads and is
    // recorded as a fault on the proxy.
    try {
        if (uploadType == iutMetaWeblog)
            UploadThroughServer(post, paths);
        else
            UploadThroughFtp(post, paths);
    } catch (const std::exception& error) {
        // Replacements already made stay; the post goes out with the rest as it is.
        lastFault_ = std::string("Error: ") + error.what();
        failed_ = true;
        ReportWeblogFault(lastFault_);
    }
}

void TBRWeblogApiProxy::UploadThroughServer(TPostDetail& post,
                                            const std::vector<std::string>& paths) {
    if (posting_ == nullptr)
        return;
    // A fresh MetaWeblog client is given the posting client's account and address, so the upload
    // uses metaWeblog.newMediaObject whichever client does the posting.
    TBRMetaWeblogApi media;
    media.SetUserName(posting_->UserName());
    media.SetPassword(posting_->Password());
    media.SetBlogId(posting_->BlogId());
    media.SetHost(posting_->Host());
    media.SetRpcPath(posting_->RpcPath());
    media.SetPort(posting_->Port());
    for (const auto& written : paths) {
        // Checked again here; a malformed escape throws, and UploadWrittenPaths catches it and
        // stops the rest.
        auto file = LocalPicture(written);
        if (!file)
            continue;
        std::string url = media.NewMediaObject(file->filename().string(), ReadBytes(*file));
        if (media.Failed()) {
            // Reported already; this picture keeps its local address, the others still go.
            failed_ = true;
            lastFault_ = media.LastFault();
            media.SetFailed(false);
            continue;
        }
        // A relative answer such as "/wp/a.png" loses its leading slash and becomes "wp/a.png",
        // which ResolveAgainstBlog then resolves against the blog's URL.
        if (!HasWebScheme(url)) {
            if (!url.empty() && url.front() == '/')
                url.erase(0, 1);
            url = ResolveAgainstBlog(url);
        }
        ReplaceAll(post.Description, "file:///" + written, url);
    }
}

void TBRWeblogApiProxy::UploadThroughFtp(TPostDetail& post, const std::vector<std::string>& paths) {
    EnsureCurlInitialised();
    UniqueHandle<CURL, ReleaseCurl> curl(curl_easy_init());
    if (!curl)
        throw std::runtime_error("Cannot start the FTP transfer");
    THttpOptions options = CurrentHttpOptions();
    THttpProxyConfig proxy;
    // Direct and custom settings are applied as chosen; any other setting leaves the default-built
    // THttpProxyConfig in place.
    if (options.proxyOption == kProxyDirect)
        proxy.kind = THttpProxyConfig::Kind::Direct;
    else if (options.proxyOption == kProxyCustom)
        proxy = FormPostProxyConfig(options);
    ApplyProxyToCurl(curl.get(), proxy);
    if (proxy.kind == THttpProxyConfig::Kind::Named)
        curl_easy_setopt(curl.get(), CURLOPT_HTTPPROXYTUNNEL, 1L);
    // Limits this handle to ftp and ftps, so the URL built below can't switch it to another
    // protocol.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    // Stops libcurl from using signals, for instance for its timeouts.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERNAME, ftp_.user.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, ftp_.password.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FTP_USE_EPSV, 1L); // passive
    curl_easy_setopt(curl.get(), CURLOPT_TRANSFERTEXT, 0L); // binary
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, options.feedTransferTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, ReadFromStream);

    // A port of 0 or below falls back to 21, the standard FTP port.
    std::string base =
        "ftp://" + ftp_.host + ":" + std::to_string(ftp_.port > 0 ? ftp_.port : 21) + "/";
    std::string directory = ftp_.remoteDirectory;
    // Leading slashes are dropped so that the directory joins the single "/" that ends base.
    while (!directory.empty() && directory.front() == '/')
        directory.erase(0, 1);
    std::string directoryPart;
    std::size_t start = 0;
    while (start < directory.size()) {
        std::size_t end = directory.find('/', start);
        // When no further '/' is found, npos makes substr take the rest. Empty segments, for
        // example from "pub//img", are skipped, giving "pub/img/".
        std::string segment = directory.substr(start, end == std::string::npos ? end : end - start);
        if (!segment.empty())
            directoryPart += EscapeSegment(curl.get(), segment) + "/";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    for (const auto& written : paths) {
        auto file = LocalPicture(written);
        if (!file)
            continue;
        std::string name = file->filename().string();
        // Each file is opened for its own transfer, while the one handle and its options are
        // reused for every file.
        std::ifstream in(*file, std::ios::binary);
        if (!in)
            throw std::runtime_error("Cannot read " + file->string());
        std::string url = base + directoryPart + EscapeSegment(curl.get(), name);
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        // The stream pointer is what ReadFromStream receives as its last argument.
        curl_easy_setopt(curl.get(), CURLOPT_READDATA, static_cast<std::istream*>(&in));
        curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::filesystem::file_size(*file)));
        CURLcode result = curl_easy_perform(curl.get());
        // The first failed transfer throws, and the pictures after it are not sent.
        if (result != CURLE_OK)
            throw std::runtime_error(curl_easy_strerror(result));
        ReplaceAll(post.Description, "file:///" + written, ftp_.baseUrl + name);
    }
}

} // namespace brontle
