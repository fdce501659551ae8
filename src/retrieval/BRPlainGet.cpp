/*
 * Fetches an http or https address with a fresh libcurl easy handle and keeps the body in memory.
 * PlainGet checks the scheme, runs libcurl's global setup once per process, applies the limits of
 * TBRPlainGetLimits and hands every received chunk to Write, which stores it in a Sink that holds
 * the byte cap. After the transfer, an overflow, then a libcurl error, then a status of 400 or
 * more each become an EPlainGetError; otherwise the body is returned.
 */
#include "retrieval/BRPlainGet.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace brontle {

namespace {

// Lets the unique_ptr release the easy handle on every exit, the throws below included.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// State that Write and PlainGet share: the bytes so far, the cap, and whether the cap stopped the
// transfer.
struct Sink {
    std::string body;
    long long cap = 0;
    bool overflow = false;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // Counts what is stored plus this chunk: with a cap of 100, 90 stored and a chunk of 20, 110 >
    // 100 sets overflow; reaching exactly 100 is accepted.
    if (static_cast<long long>(sink->body.size() + bytes) > sink->cap) {
        sink->overflow = true;
        return 0; // makes libcurl stop with CURLE_WRITE_ERROR
    }
    sink->body.append(data, bytes);
    return bytes;
}

void EnsureCurlInitialized() {
    static std::once_flag once;
    // call_once runs the global setup exactly once, even when the first fetches start on several
    // threads together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasHttpScheme(const std::string& url) {
    auto starts = [&](const char* prefix) {
        const std::string p(prefix);
        if (url.size() < p.size())
            return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

} // namespace

std::string PlainGet(const std::string& url, const TBRPlainGetLimits& limits) {
    if (!HasHttpScheme(url))
        throw EPlainGetError("Only http and https addresses can be fetched");
    EnsureCurlInitialized();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw EPlainGetError("Cannot start an HTTP request");
    Sink sink;
    sink.cap = limits.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.totalTimeoutSeconds);
    // Keeps libcurl from using signals for its time-outs, which matters when fetching off the main
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An empty list offers every encoding libcurl supports and decodes the body before Write sees
    // it.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    // A plain request: no proxy from the environment, no credentials.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode rc = curl_easy_perform(c);
    // Overflow is tested before rc because Write's return of 0 turns rc into CURLE_WRITE_ERROR,
    // which would otherwise give the generic message. The cap shows in whole MB: the default
    // 52428800 bytes gives "50 MB".
    if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED)
        throw EPlainGetError("The response is larger than " +
                             std::to_string(limits.maxBodyBytes / (1024 * 1024)) + " MB");
    if (rc != CURLE_OK) {
        // The error buffer holds libcurl's detailed text when it was set; otherwise the code's
        // generic text is used.
        const std::string detail = errorBuffer[0] != 0 ? errorBuffer : curl_easy_strerror(rc);
        // The address stays out of the text: it may carry credentials.
        throw EPlainGetError("Cannot fetch the document: " + detail);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        throw EPlainGetError("HTTP Error " + std::to_string(status));
    return std::move(sink.body);
}

} // namespace brontle
