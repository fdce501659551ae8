#include "render/BRContentSecurity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace brontle {

std::string NewScriptNonce() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("Could not draw a random script nonce");
    // 16 bytes encode to 24 characters plus the terminator.
    std::array<unsigned char, 25> text{};
    const int length = EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(length));
}

std::string ContentSecurityPolicy(std::string_view nonce, TRemoteContent remote) {
    const bool web = remote == TRemoteContent::Allowed;
    // The page's own files: the page scheme's origin ('self') in the reading pane, file: where a
    // rendered page is opened from disk.
    const std::string own = "'self' file: data:";
    const std::string fromWeb = web ? " http: https:" : "";
    std::string policy;
    // Scripts: only elements carrying this display's nonce. No 'unsafe-inline', so event
    // attributes and javascript: addresses are refused; workers fall back to this rule too.
    policy += "script-src 'nonce-";
    policy += nonce;
    policy += "'; ";
    policy += "object-src 'none'; ";
    policy += "base-uri 'none'; ";
    // Frames from web sites (embedded players) may stay unless remote content is blocked; data:,
    // blob:, file: and javascript: frames may not. srcdoc frames inherit this policy and so
    // cannot run scripts either.
    policy += web ? "frame-src http: https:; " : "frame-src 'self'; ";
    policy += "img-src " + own + " blob:" + fromWeb + "; ";
    policy += "media-src " + own + " blob:" + fromWeb + "; ";
    policy += "style-src " + own + " 'unsafe-inline'" + fromWeb + "; ";
    policy += "font-src " + own + fromWeb + "; ";
    // Everything else (the style's own requests, prefetches, pings) follows the same line.
    policy += "default-src " + own + " blob:" + fromWeb;
    return policy;
}

std::string ContentSecurityMetaElement(std::string_view nonce, TRemoteContent remote) {
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
           ContentSecurityPolicy(nonce, remote) + "\">";
}

} // namespace brontle
