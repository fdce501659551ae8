#pragma once
// A plain HTTP GET for the few places that fetch a document without the feed client's
// conditional requests, authentication or proxy settings.
#include <stdexcept>
#include <string>

namespace brontle {

// A fetch that failed: bad address or scheme, network error, time-out, an error status
// ("HTTP Error " and the number) or a body over the size cap.
class EPlainGetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TBRPlainGetLimits {
    long long maxBodyBytes = 50LL * 1024 * 1024;
    long totalTimeoutSeconds = 60;
    long maxRedirects = 10;
};

// GETs an http or https address and returns the body bytes (content encodings decoded).
// Redirects are followed, but only to http and https. No proxy, no authentication.
std::string PlainGet(const std::string& url, const TBRPlainGetLimits& limits = {});

} // namespace brontle
