#pragma once
// Signatures of update manifests and installers: Ed25519 (OpenSSL) over a SHA-512 digest.
//
// What is signed is never the raw data itself but a short message: a purpose label, a newline
// and the 64-byte SHA-512 digest of the data. The label keeps a manifest's signature from ever
// passing for an installer's and back; the digest lets an installer of any size be checked while
// it is read from disk. Keys and signatures travel as hexadecimal text: a public key is 64 digits
// (32 bytes), a private key 64 digits (its 32-byte seed), a signature 128 digits (64 bytes).
//
// The program holds only the public key. The private key stays with whoever publishes updates;
// SignUpdateDigest exists for that tool and for tests, which make key pairs of their own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brontle {

// What a signature covers.
enum class TUpdateSignaturePurpose {
    Manifest,  // the manifest's bytes without its FileSignature element (BRUpdateManifest.h)
    Installer, // the installer file as saved, after any gzip decoding
};

using TSha512Digest = std::array<std::uint8_t, 64>;

// A public key ready to verify with; empty when no key was given or the text was not a key.
class TUpdatePublicKey {
public:
    TUpdatePublicKey() = default;
    // 64 hexadecimal digits, surrounding blanks allowed. Anything else gives an empty key.
    static TUpdatePublicKey FromHex(std::string_view hex);
    // The key the program was built with (see the BRONTLE_UPDATE_PUBLIC_KEY build option); empty
    // when the build had none, which turns the update check off.
    static TUpdatePublicKey BuiltIn();

    bool Empty() const { return !key_; }
    const std::array<std::uint8_t, 32>& Bytes() const { return *key_; }

private:
    std::optional<std::array<std::uint8_t, 32>> key_;
};

// The bytes of hexadecimal text (either case, an even number of digits, nothing else); nothing
// otherwise. At most maxBytes bytes are accepted.
std::optional<std::string> DecodeHex(std::string_view hex, std::size_t maxBytes);
std::string EncodeHex(std::string_view bytes); // lower-case digits

TSha512Digest Sha512Of(std::string_view data);
// The digest of a file's bytes, read in steps; nothing when the file cannot be read.
std::optional<TSha512Digest> Sha512OfFile(const std::string& path);

// True only when signatureHex is a valid signature by key over the digest for that purpose. An
// empty key, malformed hexadecimal or a wrong length is false, never an exception.
bool VerifyUpdateDigest(const TSha512Digest& digest, TUpdateSignaturePurpose purpose,
                        std::string_view signatureHex, const TUpdatePublicKey& key);

// Signs for the publisher's tool and for tests: the private key's 32-byte seed as 64 hexadecimal
// digits. Returns the signature as 128 hexadecimal digits; throws std::runtime_error for a bad
// key.
std::string SignUpdateDigest(const TSha512Digest& digest, TUpdateSignaturePurpose purpose,
                             std::string_view privateKeyHex);
// The public key (64 hexadecimal digits) of a private key's seed.
std::string PublicKeyOfPrivateKey(std::string_view privateKeyHex);
// A fresh key pair as (private seed, public key), both hexadecimal.
std::pair<std::string, std::string> GenerateUpdateKeyPair();

} // namespace brontle
