#pragma once
// The update check: fetch the manifest with the validators of the last answer, verify its
// signature, and compare its version with the program's own.
//
// Every failure on the way (no address, no answer, a status other than 200, a body over the
// manifest limit, a signature that does not hold, a version that is not newer or not a version,
// an installer name or address that cannot be used) is "no update": the check never raises and
// never shows anything.
//
// A signed manifest stays valid for ever, so an old one sent again (by anybody between the
// program and the publisher) would offer an old release with its known faults as the newest.
// The manifest carries no date; its version is what ages. The newest version a verified manifest
// has named is remembered per user, and a manifest naming an older one is refused.
#include "retrieval/BRProxySettings.h"
#include "update/BRUpdateManifest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brontle {

class TBROptions;

// A manifest larger than this is not read at all.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// What the question and the download need of a verified, newer manifest.
struct TUpdateOffer {
    std::string downloadAddress;    // UpdateLocation + FileName, a web address
    std::string fileName;           // a plain file name (IsSafeInstallerFileName)
    std::string displayVersion;     // DisplayVersion
    std::uint64_t fileSize = 0;     // FileSize; 0 when the manifest gave none
    std::string installerSignature; // UpdateFileSignature
};

// "Downloading Brontle Reader <display version>. This may take a few minutes."
std::string DownloadingLabel(const std::string& displayVersion);

struct TUpdateCheckRequest {
    std::string manifestLocation; // UpdateManifestLocation; empty: no check
    std::string eTag;             // UpdateManifestEtag
    std::string lastModified;     // UpdateManifestLastModified
    std::string currentVersion;   // the program's FileVersion
    std::string tempFolder;       // where an earlier update's installer may lie
    TUpdatePublicKey key;
    THttpOptions http;
    std::function<bool()> shouldAbort; // asked during the fetch; true ends it as "no update"
    // The newest version a verified manifest has named before; empty when none was seen.
    std::string newestSeenVersion;
};

struct TUpdateCheckResult {
    std::optional<TUpdateOffer> offer;
    // Set when a verified manifest named no newer version: its validators are to be kept for the
    // next check (an offered update is fetched in full again next time).
    bool storeValidators = false;
    std::string eTag;
    std::string lastModified;
    // Set when a verified manifest named a newer version than any seen before: to be remembered.
    std::string newestSeenVersion;
    // Why a verified manifest was refused (OlderManifestRefusal); empty otherwise.
    std::string refusal;
};

// "The update information names version <older>, older than version <newest> named before: it is
// an old copy and was refused."
std::string OlderManifestRefusal(const std::string& named, const std::string& newestSeen);

TUpdateCheckResult CheckForUpdate(const TUpdateCheckRequest& request);

// The newest manifest version seen, in the per-user store; empty when none.
std::string NewestSeenManifestVersion();
bool RememberNewestManifestVersion(const std::string& version);

// The check with the settings object's values: the validators and the newest version seen are
// stored as the result says; a refused manifest is reported on standard error.
// The current version is the program's FileVersion unless given.
std::optional<TUpdateOffer> CheckForUpdate(TBROptions& settings, const TUpdatePublicKey& key,
                                           const std::function<bool()>& shouldAbort = {},
                                           const std::string& currentVersion = {});

} // namespace brontle
