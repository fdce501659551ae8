/*
 * Builds signed update material for tests. A TestPublisher makes a fresh key pair when constructed
 * and signs with its private key both installer bytes, by their SHA-512 digest, and whole
 * manifests. The manifest's FileSize and UpdateFileSignature lines are taken from the installer
 * bytes passed in, so a test can pair one manifest with matching or mismatched bytes. Verifiers
 * get the matching public key from Key(). Gzip produces gzip-wrapped bodies in a single deflate
 * call, and InstallerBytes makes repeatable non-text payloads of any size.
 */
#pragma once
// A publisher for tests: a key pair made for the test run, manifests and installers signed with
// it, and gzip for servers that compress.
#include "update/BRUpdateManifest.h"
#include "update/BRUpdateSignature.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace brontle::test {

// Each instance holds its own key pair, so manifests signed by two publishers do not verify
// against each other's Key().
struct TestPublisher {
    std::string privateKey;
    std::string publicKey;

    TestPublisher() {
        auto pair = GenerateUpdateKeyPair();
        privateKey = pair.first;
        publicKey = pair.second;
    }
    // Parses the hex public key each time it is called.
    TUpdatePublicKey Key() const { return TUpdatePublicKey::FromHex(publicKey); }

    // Signs the SHA-512 digest of the bytes, not the bytes themselves, with the Installer purpose.
    std::string SignInstaller(const std::string& bytes) const {
        return SignUpdateDigest(Sha512Of(bytes), TUpdateSignaturePurpose::Installer, privateKey);
    }

    // A signed manifest with one line per value; the installer's signature is given or made.
    std::string Manifest(const std::string& version, const std::string& location,
                         const std::string& fileName, const std::string& installer,
                         const std::string& installerSignature = {}) const {
        // An empty installerSignature means the real signature of installer is used; passing one
        // lets a test put in a wrong signature.
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Manifest>\n"
            "  <FileSignature></FileSignature>\n"
            "  <FileName>" +
            fileName +
            "</FileName>\n"
            "  <AvailableVersion>" +
            version +
            "</AvailableVersion>\n"
            "  <UpdateLocation>" +
            location +
            "</UpdateLocation>\n"
            "  <FileSize>" +
            std::to_string(installer.size()) +
            "</FileSize>\n"
            "  <DisplayVersion>" +
            version +
            " (test)</DisplayVersion>\n"
            "  <UpdateFileSignature>" +
            (installerSignature.empty() ? SignInstaller(installer) : installerSignature) +
            "</UpdateFileSignature>\n"
            "</Manifest>\n";
        return SignManifest(text, privateKey);
    }
};

// Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of a raw zlib stream.
inline std::string Gzip(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound plus 64 bytes of slack is enough room for one Z_FINISH call to finish the whole
    // stream; anything short of Z_STREAM_END throws.
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    // The stream is ended before rc is checked, so a failing deflate still frees zlib's state.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    // Trims the buffer to the bytes deflate actually wrote.
    out.resize(stream.total_out);
    return out;
}

// Bytes that do not compress to nothing and are not text: an installer stand-in.
inline std::string InstallerBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes on every run for a given size.
    unsigned state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        // Masking with 0x3f keeps each byte in 0 to 63.
        b = static_cast<char>((state >> 16) & 0x3f);
    }
    return bytes;
}

} // namespace brontle::test
