#pragma once
// The update manifest: a small XML document whose root element holds one element per value,
// signed as a whole except for the element that carries the signature.
//
//   <Manifest>
//     <FileSignature>128 hexadecimal digits</FileSignature>
//     <FileName>brontle-reader_2.1.0_amd64.deb</FileName>
//     <AvailableVersion>2.1.0.0</AvailableVersion>
//     <UpdateLocation>https://downloads.example/updates/</UpdateLocation>
//     <FileSize>48213376</FileSize>
//     <DisplayVersion>2.1</DisplayVersion>
//     <UpdateFileSignature>128 hexadecimal digits</UpdateFileSignature>
//   </Manifest>
//
// What the manifest signature covers is defined on the bytes the server sent, not on a parsed
// and re-written document (whose spelling could differ between libraries): the bytes with the
// one span from "<FileSignature>" to "</FileSignature>" (both tags included) cut out, everything
// else, blanks and line ends included, left as it is. A publisher signs exactly those bytes. A
// manifest that holds "<FileSignature" more than once, or whose signature element is written any
// other way (attributes, an empty-element tag, anything but hexadecimal digits and blanks inside),
// is not a signed manifest. The values are read only from the verified bytes.
#include "update/BRUpdateSignature.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brontle {

struct TUpdateManifest {
    std::string fileName;           // FileName
    std::string availableVersion;   // AvailableVersion
    std::string updateLocation;     // UpdateLocation: the download address is this + fileName
    std::uint64_t fileSize = 0;     // FileSize; 0 when absent
    std::string displayVersion;     // DisplayVersion
    std::string installerSignature; // UpdateFileSignature

    std::string DownloadAddress() const { return updateLocation + fileName; }
};

// The manifest split by the canonical step: the signature's text and the bytes it covers.
struct TManifestSignatureSplit {
    std::string signatureHex;
    std::string signedBytes;
};
std::optional<TManifestSignatureSplit> SplitManifestSignature(std::string_view manifestBytes);

// The signed bytes of a manifest for a publisher: the manifest text without its signature element
// is signed and the element inserted; for tests and the publisher's tool. `unsignedManifest` holds
// the marker "<FileSignature></FileSignature>" where the element goes.
std::string SignManifest(std::string_view unsignedManifest, std::string_view privateKeyHex);

// The values of a manifest whose signature holds for key; nothing when the signature is missing,
// malformed or wrong, or the signed bytes are no XML document.
std::optional<TUpdateManifest> ReadSignedManifest(std::string_view manifestBytes,
                                                  const TUpdatePublicKey& key);

// A file name the installer may be saved under: a plain name (no folder, not "." or "..", no
// leading dot), of letters, digits, '.', '-', '_' and '+' only.
bool IsSafeInstallerFileName(std::string_view name);

} // namespace brontle
