/*
 * Turns raw manifest bytes into verified values, and for publishers puts a signature into unsigned
 * manifest text. SplitManifestSignature cuts the one FileSignature element out of the bytes,
 * giving the hex text and the bytes it covers. ReadSignedManifest hashes those covered bytes with
 * SHA-512 and checks the signature; only then does it parse the same bytes as XML and read each
 * value from a child of the root. SignManifest mirrors the split: it removes an empty marker
 * element, signs what remains and writes the signature back in its place, so a reader cuts out
 * exactly the bytes that were signed.
 */
#include "update/BRUpdateManifest.h"

#include "retrieval/BRXmlDocument.h"

#include <charconv>
#include <stdexcept>

namespace brontle {

namespace {

constexpr std::string_view kOpenTag = "<FileSignature>";
constexpr std::string_view kCloseTag = "</FileSignature>";

// Accepts hex digits of either case and the four blank characters; anything else inside the
// element, such as a nested tag, makes the split fail.
bool IsHexOrBlank(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' ||
           c == '\t' || c == '\r' || c == '\n';
}

std::string WithoutBlanks(std::string_view text) {
    std::string result;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            result.push_back(c);
    return result;
}

std::string ValueOf(const TBRXmlDocument& document, std::string_view element) {
    std::string text;
    document.GetText("/*/" + std::string(element), text);
    // Values are single words or addresses: blanks around them are layout, not content.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<TManifestSignatureSplit> SplitManifestSignature(std::string_view manifestBytes) {
    // The search is for the bare "<FileSignature" prefix, so every spelling is caught, including
    // one with attributes or an empty-element tag. A second occurrence, or a first one not written
    // exactly as kOpenTag, rejects the manifest.
    const std::size_t open = manifestBytes.find("<FileSignature");
    if (open == std::string_view::npos ||
        manifestBytes.find("<FileSignature", open + 1) != std::string_view::npos ||
        manifestBytes.substr(open, kOpenTag.size()) != kOpenTag)
        return std::nullopt;
    const std::size_t contentStart = open + kOpenTag.size();
    // The close tag is searched only after the open tag. For example, "A<FileSignature>ab
    // 12</FileSignature>B" gives content "ab 12", signatureHex "ab12" and signedBytes "AB".
    const std::size_t close = manifestBytes.find(kCloseTag, contentStart);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view content = manifestBytes.substr(contentStart, close - contentStart);
    for (const char c : content)
        if (!IsHexOrBlank(c))
            return std::nullopt;
    TManifestSignatureSplit split;
    split.signatureHex = WithoutBlanks(content);
    split.signedBytes.reserve(manifestBytes.size());
    split.signedBytes.append(manifestBytes.substr(0, open));
    split.signedBytes.append(manifestBytes.substr(close + kCloseTag.size()));
    return split;
}

std::string SignManifest(std::string_view unsignedManifest, std::string_view privateKeyHex) {
    const std::string marker = std::string(kOpenTag) + std::string(kCloseTag);
    // Only the first marker is used. Removing it yields the same bytes SplitManifestSignature will
    // cut out once the signature sits between the tags.
    const std::size_t at = unsignedManifest.find(marker);
    if (at == std::string_view::npos)
        throw std::runtime_error("The manifest has no place for its signature.");
    std::string signedBytes(unsignedManifest.substr(0, at));
    signedBytes.append(unsignedManifest.substr(at + marker.size()));
    const std::string signature =
        SignUpdateDigest(Sha512Of(signedBytes), TUpdateSignaturePurpose::Manifest, privateKeyHex);
    std::string manifest(unsignedManifest.substr(0, at));
    manifest.append(kOpenTag).append(signature).append(kCloseTag);
    manifest.append(unsignedManifest.substr(at + marker.size()));
    return manifest;
}

std::optional<TUpdateManifest> ReadSignedManifest(std::string_view manifestBytes,
                                                  const TUpdatePublicKey& key) {
    const std::optional<TManifestSignatureSplit> split = SplitManifestSignature(manifestBytes);
    // The signature is checked before any parsing, and parsing then uses signedBytes, so no value
    // can come from unsigned bytes or from the signature span.
    if (!split || !VerifyUpdateDigest(Sha512Of(split->signedBytes),
                                      TUpdateSignaturePurpose::Manifest, split->signatureHex, key))
        return std::nullopt;
    TBRXmlDocument document;
    try {
        document = TBRXmlDocument::FromBytes(split->signedBytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (document.DocumentElement().IsNull())
        return std::nullopt;
    TUpdateManifest manifest;
    manifest.fileName = ValueOf(document, "FileName");
    manifest.availableVersion = ValueOf(document, "AvailableVersion");
    manifest.updateLocation = ValueOf(document, "UpdateLocation");
    manifest.displayVersion = ValueOf(document, "DisplayVersion");
    manifest.installerSignature = ValueOf(document, "UpdateFileSignature");
    const std::string size = ValueOf(document, "FileSize");
    std::uint64_t fileSize = 0;
    // from_chars must consume the whole text: "48213376" becomes the size, while "", "12kB" or a
    // number beyond uint64 leave fileSize at 0.
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), fileSize);
    if (error == std::errc() && end == size.data() + size.size())
        manifest.fileSize = fileSize;
    return manifest;
}

bool IsSafeInstallerFileName(std::string_view name) {
    // A leading dot rules out "." and ".."; the allowed set has no slash or backslash, so the name
    // cannot point into another folder.
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '+';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace brontle
