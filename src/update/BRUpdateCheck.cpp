/*
 * Turns a fetched, signature-checked manifest into one of three outcomes: an offer of a newer
 * release, a refusal of a manifest older than one seen before, or validators to keep for a
 * conditional fetch next time. The request-based CheckForUpdate keeps no state of its own beyond
 * tidying the temporary folder. The settings-based overload fills the request from TBROptions and
 * the per-user store, runs it, then writes back the newest version seen and the validators as the
 * result says, so those stores change only after a check has finished.
 */
#include "update/BRUpdateCheck.h"

#include "common/BRUri.h"
#include "platform/BRPaths.h"
#include "platform/BRRegistry.h"
#include "retrieval/PRInternetAccess.h"
#include "settings/BROptions.h"
#include "store/BRVersionInfo.h"
#include "update/BRUpdateVersion.h"

#include <cstdio>

namespace brontle {

namespace {

// Key and value names in the per-user store under which the newest manifest version is kept
// between runs.
constexpr const char* kUpdateKeyPath = "Update";
constexpr const char* kNewestManifestVersion = "NewestManifestVersion";

} // namespace

std::string OlderManifestRefusal(const std::string& named, const std::string& newestSeen) {
    return "The update information names version " + named + ", older than version " + newestSeen +
           " named before: it is an old copy and was refused.";
}

std::string NewestSeenManifestVersion() {
    return RegistryGetString(kUpdateKeyPath, kNewestManifestVersion);
}

bool RememberNewestManifestVersion(const std::string& version) {
    return RegistrySetString(kUpdateKeyPath, kNewestManifestVersion, version);
}

std::string DownloadingLabel(const std::string& displayVersion) {
    return "Downloading Brontle Reader " + displayVersion + ". This may take a few minutes.";
}

TUpdateCheckResult CheckForUpdate(const TUpdateCheckRequest& request) {
    TUpdateCheckResult result;
    // Without a key nothing could ever be verified: the server is not even asked.
    if (request.manifestLocation.empty() || request.key.Empty())
        return result;

    THttpOptions http = request.http;
    // Overrides the size cap of the copied options, so a body over kMaxManifestBytes is never read
    // as a manifest.
    http.maxFeedSizeBytes = kMaxManifestBytes;
    THttpFeedResult answer;
    long status = 0;
    try {
        status = HttpGetFeed(request.manifestLocation, request.eTag, request.lastModified, {}, {},
                             false, answer, http, request.shouldAbort);
    } catch (const std::exception&) {
        return result; // no answer
    }
    // Any status but 200 ends here, including a 304 that the stored eTag or lastModified
    // validators can bring.
    if (status != 200)
        return result;

    const std::optional<TUpdateManifest> manifest = ReadSignedManifest(answer.body, request.key);
    if (!manifest)
        return result;
    // Example: with 2.1 seen before, a manifest naming 2.0 gives IsNewerVersion("2.1", "2.0") true
    // and is refused with no offer and no stored validators, whatever the current version.
    if (!request.newestSeenVersion.empty() &&
        IsNewerVersion(request.newestSeenVersion, manifest->availableVersion)) {
        result.refusal =
            OlderManifestRefusal(manifest->availableVersion, request.newestSeenVersion);
        return result;
    }
    // An empty store compares against "0", so the first verified manifest, say 2.0, is recorded as
    // the newest seen; one naming the seen version again records nothing.
    if (IsNewerVersion(manifest->availableVersion, request.newestSeenVersion.empty()
                                                       ? std::string("0")
                                                       : request.newestSeenVersion))
        result.newestSeenVersion = manifest->availableVersion;

    if (IsNewerVersion(manifest->availableVersion, request.currentVersion)) {
        // A newer release whose installer could not be fetched or saved safely is no offer.
        if (!IsSafeInstallerFileName(manifest->fileName) ||
            !IsWebAddress(manifest->DownloadAddress()) || manifest->installerSignature.empty())
            return result;
        TUpdateOffer offer;
        offer.downloadAddress = manifest->DownloadAddress();
        offer.fileName = manifest->fileName;
        offer.displayVersion = manifest->displayVersion;
        offer.fileSize = manifest->fileSize;
        offer.installerSignature = manifest->installerSignature;
        result.offer = std::move(offer);
        return result;
    }

    // Validators are kept only on this path: kept after an offer, the next check could get a 304
    // and end at the status test with no offer at all.
    result.storeValidators = true;
    result.eTag = answer.eTag;
    result.lastModified = answer.lastModified;
    // The installer of an update that has since been installed is of no more use.
    if (IsSafeInstallerFileName(manifest->fileName) && !request.tempFolder.empty()) {
        std::remove((request.tempFolder + manifest->fileName).c_str());
        std::remove((request.tempFolder + manifest->fileName + ".part").c_str());
    }
    return result;
}

std::optional<TUpdateOffer> CheckForUpdate(TBROptions& settings, const TUpdatePublicKey& key,
                                           const std::function<bool()>& shouldAbort,
                                           const std::string& currentVersion) {
    TUpdateCheckRequest request;
    request.manifestLocation = settings.GetUpdateManifestLocation();
    request.eTag = settings.GetUpdateManifestEtag();
    request.lastModified = settings.GetUpdateManifestLastModified();
    // An empty currentVersion falls back to the program's own FileVersion.
    request.currentVersion = currentVersion.empty() ? VersionInfo().FileVersion() : currentVersion;
    request.key = key;
    request.http = HttpOptionsFromSettings(settings);
    request.shouldAbort = shouldAbort;
    request.newestSeenVersion = NewestSeenManifestVersion();
    try {
        request.tempFolder = GetTempFolder();
    } catch (const std::exception&) {
        // No temporary folder: nothing to tidy up.
    }
    TUpdateCheckResult result = CheckForUpdate(request);
    if (!result.refusal.empty())
        std::fprintf(stderr, "%s\n", result.refusal.c_str());
    // Each store is written only when the result asks for it; a refused manifest changes neither
    // the newest version nor the validators.
    if (!result.newestSeenVersion.empty())
        RememberNewestManifestVersion(result.newestSeenVersion);
    if (result.storeValidators) {
        settings.SetUpdateManifestEtag(result.eTag);
        settings.SetUpdateManifestLastModified(result.lastModified);
    }
    return std::move(result.offer);
}

} // namespace brontle
