#pragma once
// The installer download: one GET of the offer's address into memory, capped in size, that can be
// cancelled from another thread and reports how many bytes have come; then gzip decoding when the
// server says so, and the signature check of the saved file.
//
// The file is written under a ".part" name and takes the installer's own name only after its
// signature held, so nothing unchecked ever lies where an installer is expected: a file that
// fails the check is deleted.
#include "retrieval/BRProxySettings.h"
#include "update/BRUpdateCheck.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace brontle {

// No installer is read past this size, whatever the manifest says.
inline constexpr std::uint64_t kMaxInstallerBytes = 512ull * 1024 * 1024;

enum class TUpdateDownloadStatus {
    Verified,       // saved as filePath, signature holds
    Cancelled,      // Cancel() was called; nothing kept
    DownloadFailed, // no answer, a status other than 200, a broken transfer; nothing kept
    Corrupted,      // the bytes are not the signed installer (signature, size, gzip); nothing kept
};

struct TUpdateDownloadResult {
    TUpdateDownloadStatus status = TUpdateDownloadStatus::DownloadFailed;
    long httpStatus = 0;
    std::string filePath; // set for Verified
};

// Two lines: what happened, and that the project wants to hear of it; title "Downloaded File
// Corrupted".
extern const char* const kUpdateCorruptedMessage;
extern const char* const kUpdateCorruptedCaption;
extern const char* const kUpdateDownloadFailedMessage;
extern const char* const kUpdateDownloadFailedCaption;

class TUpdateDownload {
public:
    TUpdateDownload(TUpdateOffer offer, TUpdatePublicKey key, std::string tempFolder,
                    THttpOptions http);

    // Runs the whole download and check on the calling thread.
    TUpdateDownloadResult Run();
    // Ends a running download as Cancelled (from any thread; also before Run).
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    // Bytes received so far (as sent, before decoding), for a progress bar.
    std::uint64_t Received() const { return received_; }
    // The most the body may hold: FileSize when the manifest gave one, else kMaxInstallerBytes.
    std::uint64_t Limit() const;

    const TUpdateOffer& Offer() const { return offer_; }

private:
    TUpdateDownloadStatus Fetch(std::string& body, std::string& contentEncoding, long& status);

    TUpdateOffer offer_;
    TUpdatePublicKey key_;
    std::string tempFolder_;
    THttpOptions http_;
    std::atomic<bool> cancelled_{false};
    std::atomic<std::uint64_t> received_{0};
};

// Inflates a gzip body; nothing when the data is not gzip, is cut short, or would decode to more
// than maxBytes.
std::optional<std::string> InflateGzip(std::string_view data, std::uint64_t maxBytes);

} // namespace brontle
