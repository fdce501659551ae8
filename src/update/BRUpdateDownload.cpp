/*
 * Downloads an offered installer into memory, checks it against the manifest's size and installer
 * signature, and only then gives it its own name in the temporary folder. Run drives the steps in
 * order: early refusals, Fetch, optional gzip decoding, the size test, writing a ".part" file,
 * hashing the file as written, verification, rename. Fetch hands one Transfer record to the three
 * curl callbacks; it points at the body buffer, the encoding string and the object's atomics, so
 * Received() and Cancel() can be used from another thread while curl_easy_perform runs on the
 * calling one.
 */
#include "update/BRUpdateDownload.h"

#include "common/BRHandle.h"
#include "common/BRStringUtils.h"
#include "retrieval/PRInternetAccess.h"

#include <curl/curl.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>

namespace brontle {

const char* const kUpdateCorruptedMessage =
    "The downloaded file is damaged or has been tampered with, so it was not installed.\n"
    "Please report this problem to the Brontle Reader project.";
const char* const kUpdateCorruptedCaption = "Downloaded File Corrupted";
const char* const kUpdateDownloadFailedMessage =
    "Brontle Reader has encountered a problem downloading the update file. Please try again "
    "later.";
const char* const kUpdateDownloadFailedCaption = "Error";

namespace {

using CurlHandle = UniquePointee<CURL*, curl_easy_cleanup>;
using CurlList = UniqueHandle<curl_slist, curl_slist_free_all>;

// The accept list of the installer request.
constexpr const char* kAcceptTypes =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-powerpoint, application/vnd.ms-excel, "
    "application/msword, */*";

// A transfer that stays below one byte a second for this long has stalled.
constexpr long kStallSeconds = 60;

// Shared by OnBody, OnHeader and OnProgress for one transfer; every pointer refers to a local of
// Fetch or a member of TUpdateDownload and lives until curl_easy_perform returns.
struct Transfer {
    std::string* body = nullptr;
    std::string* contentEncoding = nullptr;
    // limit caps the raw body in bytes; tooLarge records that OnBody stopped because of it, which
    // Fetch reports as Corrupted.
    std::uint64_t limit = 0;
    bool tooLarge = false;
    std::atomic<std::uint64_t>* received = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning fewer bytes than were passed makes curl end the transfer with a write error.
    // Example: limit 1000, 900 held, a 200-byte chunk gives 1100 > 1000, so nothing of that chunk
    // is kept.
    if (t->body->size() + n > t->limit) {
        t->tooLarge = true;
        return 0;
    }
    t->body->append(data, n);
    *t->received = t->body->size();
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    // Each response of a redirect chain starts again; only the last one's encoding counts.
    if (line.starts_with("HTTP/"))
        t->contentEncoding->clear();
    // Example: "Content-Encoding:  gzip\r\n" leaves "gzip" once the leading blanks and the line
    // end are trimmed; a line without a colon is passed over.
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        SameTextIgnoreCase(line.substr(0, colon), "Content-Encoding")) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' ||
                                  value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        *t->contentEncoding = std::string(value);
    }
    // Anything but the full length would make curl abort the transfer.
    return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return aborts curl_easy_perform; Fetch tests cancelled_ before anything else, so
    // that abort is reported as Cancelled.
    return *t->cancelled ? 1 : 0;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a failed write or flush shows in the stream state tested
    // next.
    file.close();
    return static_cast<bool>(file);
}

} // namespace

std::optional<std::string> InflateGzip(std::string_view data, std::uint64_t maxBytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib decode the gzip format only, so data without a gzip
    // header is rejected by inflate.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    // Frees the zlib state on every return path, including the early failures inside the loop.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[32768];
    int rc = Z_OK;
    // Each pass offers a fresh 32 KiB window and appends what inflate wrote into it.
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            return std::nullopt;
        const std::size_t produced = sizeof chunk - stream.avail_out;
        // Tested before appending, so out never grows past maxBytes. Example: maxBytes 100000 with
        // 98304 bytes held and a full 32768-byte chunk gives 131072 and fails.
        if (out.size() + produced > maxBytes)
            return std::nullopt;
        out.append(chunk, produced);
        // All input used and nothing more coming out: the stream was cut short.
        if (rc == Z_OK && stream.avail_in == 0 && produced == 0)
            return std::nullopt;
    }
    return out;
}

TUpdateDownload::TUpdateDownload(TUpdateOffer offer, TUpdatePublicKey key, std::string tempFolder,
                                 THttpOptions http)
    : offer_(std::move(offer)), key_(std::move(key)), tempFolder_(std::move(tempFolder)),
      http_(std::move(http)) {}

std::uint64_t TUpdateDownload::Limit() const {
    // Example: a manifest FileSize of 10 MiB gives 10 MiB; 0, or anything from 512 MiB up, gives
    // kMaxInstallerBytes.
    return offer_.fileSize > 0 && offer_.fileSize < kMaxInstallerBytes ? offer_.fileSize
                                                                       : kMaxInstallerBytes;
}

TUpdateDownloadStatus TUpdateDownload::Fetch(std::string& body, std::string& contentEncoding,
                                             long& status) {
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return TUpdateDownloadStatus::DownloadFailed;
    CURL* h = handle.get();
    Transfer transfer;
    transfer.body = &body;
    transfer.contentEncoding = &contentEncoding;
    transfer.limit = Limit();
    transfer.received = &received_;
    transfer.cancelled = &cancelled_;

    // The accept list is the only extra request header; no Accept-Encoding is set, so curl hands
    // the body over undecoded and Run decodes gzip itself.
    CurlList headers(curl_slist_append(nullptr, kAcceptTypes));
    const std::string userAgent = FeedUserAgent();
    // Chained with &&, so setting stops at the first option curl rejects. NOSIGNAL keeps curl from
    // using signals on this thread, the protocol lists hold for redirects too, the low-speed pair
    // ends a transfer stalled for kStallSeconds, MAXFILESIZE_LARGE lets curl refuse a body
    // announced as larger than the limit, and NOPROGRESS 0 is needed for OnProgress to be called
    // at all.
    bool ok = curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_URL, offer_.downloadAddress.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, http_.connectTimeoutMs) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(transfer.limit)) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok)
        return TUpdateDownloadStatus::DownloadFailed;
    try {
        // A proxy configuration that cannot be applied ends the download as failed rather than
        // connecting without it.
        ApplyProxyToCurl(h, FeedProxyConfig(http_));
    } catch (const std::exception&) {
        return TUpdateDownloadStatus::DownloadFailed;
    }

    const CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (cancelled_)
        return TUpdateDownloadStatus::Cancelled;
    // More than the manifest announced is not the file it signed.
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return TUpdateDownloadStatus::Corrupted;
    // A transfer that was not cut short still counts only with status 200; after followed
    // redirects the code is that of the last response.
    if (rc != CURLE_OK || status != 200)
        return TUpdateDownloadStatus::DownloadFailed;
    return TUpdateDownloadStatus::Verified;
}

TUpdateDownloadResult TUpdateDownload::Run() {
    TUpdateDownloadResult result;
    // A Cancel() before Run returns at once, with no request made.
    if (cancelled_) {
        result.status = TUpdateDownloadStatus::Cancelled;
        return result;
    }
    // result still holds its default status here, so a name IsSafeInstallerFileName rejects, or an
    // empty folder, reads as DownloadFailed.
    if (!IsSafeInstallerFileName(offer_.fileName) || tempFolder_.empty())
        return result;
    EnsureCurlInitialised();

    std::string body;
    std::string contentEncoding;
    result.status = Fetch(body, contentEncoding, result.httpStatus);
    if (result.status != TUpdateDownloadStatus::Verified)
        return result;

    // Compared in lower case by prefix, so "GZIP" and "gzip" both select decoding.
    if (AsciiLowerCase(contentEncoding).starts_with("gzip")) {
        // The decoded size is held to the same Limit() as the raw body.
        std::optional<std::string> inflated = InflateGzip(body, Limit());
        if (!inflated) {
            result.status = TUpdateDownloadStatus::Corrupted;
            return result;
        }
        body = std::move(*inflated);
    }
    // The manifest's size, when given, is compared with the decoded bytes; without one only the
    // limits apply.
    if (offer_.fileSize > 0 && body.size() != offer_.fileSize) {
        result.status = TUpdateDownloadStatus::Corrupted;
        return result;
    }

    const std::string finalPath = tempFolder_ + offer_.fileName;
    const std::string partPath = finalPath + ".part";
    if (!WriteWholeFile(partPath, body)) {
        std::remove(partPath.c_str());
        result.status = TUpdateDownloadStatus::DownloadFailed;
        return result;
    }
    // The body is freed before hashing, so the installer is not held in memory while the file is
    // hashed and renamed.
    body.clear();
    body.shrink_to_fit();
    // The check reads the file as saved: what is handed on is exactly what was verified.
    const std::optional<TSha512Digest> digest = Sha512OfFile(partPath);
    if (!digest || !VerifyUpdateDigest(*digest, TUpdateSignaturePurpose::Installer,
                                       offer_.installerSignature, key_)) {
        std::remove(partPath.c_str());
        result.status = TUpdateDownloadStatus::Corrupted;
        return result;
    }
    // A failed rename also removes the checked ".part" file and counts as DownloadFailed.
    if (std::rename(partPath.c_str(), finalPath.c_str()) != 0) {
        std::remove(partPath.c_str());
        result.status = TUpdateDownloadStatus::DownloadFailed;
        return result;
    }
    // status is still Verified from Fetch, since every later failure has already returned.
    result.filePath = finalPath;
    return result;
}

} // namespace brontle
