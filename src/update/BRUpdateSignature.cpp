/*
 * Implements Ed25519 signing over SHA-512 digests with OpenSSL, plus the hexadecimal coding that
 * keys and signatures travel in. Data is first reduced to a digest, either in memory by Sha512Of
 * or read from a file in steps by Sha512OfFile. SignedMessage then puts the purpose label in front
 * of the digest, and that message is what VerifyUpdateDigest checks with a public key and
 * SignUpdateDigest signs with a private seed. OpenSSL keys and contexts are held in UniqueHandle
 * together with their free functions. Verification reports every failure as false, while the
 * publisher-side functions throw std::runtime_error.
 */
#include "update/BRUpdateSignature.h"

#include "common/BRHandle.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

// The build passes the publisher's public key as 64 hexadecimal digits; a build without one has
// no update check.
#ifndef BRONTLE_UPDATE_PUBLIC_KEY
#define BRONTLE_UPDATE_PUBLIC_KEY ""
#endif

namespace brontle {

namespace {

using PKey = UniqueHandle<EVP_PKEY, EVP_PKEY_free>;
using MdContext = UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free>;

// 32 bytes is the size of both an Ed25519 public key and the private seed; 64 bytes is the size of
// an Ed25519 signature.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Returns the digit's value 0 to 15, or -1 for any other character so DecodeHex can reject it.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only outer blanks are removed; blanks between digits still make DecodeHex fail.
std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The message a signature covers: the purpose's label, a newline, the digest.
std::string SignedMessage(const TSha512Digest& digest, TUpdateSignaturePurpose purpose) {
    // The label is 31 bytes for a manifest and 32 for an installer, newline included, so the
    // message is 95 or 96 bytes. Because the labels differ, a manifest signature cannot verify as
    // an installer signature over the same digest.
    std::string message = purpose == TUpdateSignaturePurpose::Manifest
                              ? "Brontle Reader update manifest\n"
                              : "Brontle Reader update installer\n";
    message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    return message;
}

PKey PrivateKeyFromHex(std::string_view privateKeyHex) {
    // DecodeHex rejects text longer than 64 digits; the size check also rejects shorter
    // even-length text, such as 62 digits.
    const std::optional<std::string> seed = DecodeHex(TrimBlanks(privateKeyHex), kKeyBytes);
    if (!seed || seed->size() != kKeyBytes)
        throw std::runtime_error("The private key is not 64 hexadecimal digits.");
    // OpenSSL builds the full Ed25519 key from the 32-byte seed.
    PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(seed->data()),
                                          seed->size()));
    if (!key)
        throw std::runtime_error("The private key was refused.");
    return key;
}

} // namespace

TUpdatePublicKey TUpdatePublicKey::FromHex(std::string_view hex) {
    TUpdatePublicKey result;
    // Any failure returns the default object, whose Empty() is true, so every verification with it
    // fails.
    const std::optional<std::string> bytes = DecodeHex(TrimBlanks(hex), kKeyBytes);
    if (!bytes || bytes->size() != kKeyBytes)
        return result;
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < kKeyBytes; ++i)
        key[i] = static_cast<std::uint8_t>((*bytes)[i]);
    result.key_ = key;
    return result;
}

TUpdatePublicKey TUpdatePublicKey::BuiltIn() {
    // With the default empty macro, DecodeHex returns an empty string, the size check fails, and
    // the key is empty.
    return FromHex(BRONTLE_UPDATE_PUBLIC_KEY);
}

std::optional<std::string> DecodeHex(std::string_view hex, std::size_t maxBytes) {
    // Odd lengths are rejected up front, so hex[i + 1] always exists. With maxBytes 2, "4aF0"
    // gives the bytes 0x4A 0xF0, while "4aF" and "4aF012" give nothing. Empty text gives an empty
    // string, not nothing.
    if (hex.size() % 2 != 0 || hex.size() / 2 > maxBytes)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::string EncodeHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble goes first, so byte 0x4A becomes "4a".
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

TSha512Digest Sha512Of(std::string_view data) {
    TSha512Digest digest{};
    unsigned int size = 0;
    // EVP_Digest reports the length it wrote; anything but 64 bytes counts as failure.
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha512(), nullptr) != 1 ||
        size != digest.size())
        throw std::runtime_error("SHA-512 is not available.");
    return digest;
}

std::optional<TSha512Digest> Sha512OfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    MdContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1)
        return std::nullopt;
    std::vector<char> buffer(1 << 16);
    // Reads 64 KiB at a time. The last short read sets eof and fail, but gcount still counts its
    // bytes, so they are hashed before the loop stops.
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = file.gcount();
        if (got > 0 &&
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return std::nullopt;
    }
    // Only badbit counts as a read error; eof and fail are the normal way the loop ends.
    if (file.bad())
        return std::nullopt;
    TSha512Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

bool VerifyUpdateDigest(const TSha512Digest& digest, TUpdateSignaturePurpose purpose,
                        std::string_view signatureHex, const TUpdatePublicKey& key) {
    // An empty key rejects every signature before OpenSSL is used.
    if (key.Empty())
        return false;
    // Decoding allows up to 128 bytes, then exactly 64 are required, so 126 or 130 digits both
    // give false.
    const std::optional<std::string> signature = DecodeHex(TrimBlanks(signatureHex), 128);
    if (!signature || signature->size() != kSignatureBytes)
        return false;
    PKey publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.Bytes().data(),
                                               key.Bytes().size()));
    MdContext context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest type, hence the null arguments. Signing and verifying use
    // OpenSSL's one-shot calls, which Ed25519 requires.
    if (!publicKey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    const std::string message = SignedMessage(digest, purpose);
    return EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
               signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
               message.size()) == 1;
}

std::string SignUpdateDigest(const TSha512Digest& digest, TUpdateSignaturePurpose purpose,
                             std::string_view privateKeyHex) {
    PKey key = PrivateKeyFromHex(privateKeyHex);
    MdContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw std::runtime_error("Signing is not available.");
    const std::string message = SignedMessage(digest, purpose);
    // The buffer holds exactly one signature; EVP_DigestSign writes the real length into size,
    // which must stay 64.
    std::string signature(kSignatureBytes, '\0');
    std::size_t size = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        size != kSignatureBytes)
        throw std::runtime_error("The data could not be signed.");
    return EncodeHex(signature);
}

std::string PublicKeyOfPrivateKey(std::string_view privateKeyHex) {
    PKey key = PrivateKeyFromHex(privateKeyHex);
    // Reads the 32-byte public half from the key built from the seed.
    std::string raw(kKeyBytes, '\0');
    std::size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &size) != 1 ||
        size != kKeyBytes)
        throw std::runtime_error("The public key could not be derived.");
    return EncodeHex(raw);
}

std::pair<std::string, std::string> GenerateUpdateKeyPair() {
    // The 32 random bytes are the whole private key; the public key is derived from them through
    // PublicKeyOfPrivateKey.
    std::string seed(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), static_cast<int>(seed.size())) !=
        1)
        throw std::runtime_error("No random bytes for a key.");
    std::string privateHex = EncodeHex(seed);
    std::string publicHex = PublicKeyOfPrivateKey(privateHex);
    return {std::move(privateHex), std::move(publicHex)};
}

} // namespace brontle
