/*
 * Turns a password into the text stored for it, and turns that text back into the password.
 * EncryptStoredPassword first tries the desktop keyring, storing the password under a fresh random
 * id and returning "keyring:" plus that id. When no open keyring takes it, the password is sealed
 * with AES-256-GCM under a key file in the data folder and returned as Base64 of nonce, ciphertext
 * and tag. Reading tells the two forms apart by the exact length and prefix of a reference. The
 * key is loaded from disk under a lock at every use, and empty text stands for an empty password
 * in both directions.
 */
#include "platform/BRSecrets.h"

#include "common/BRBase64.h"
#include "common/BRHandle.h"
#include "platform/BRKeyring.h"
#include "platform/BRPaths.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace brontle {

namespace {

constexpr std::string_view kKeyringPrefix = "keyring:";
// The number of random bytes in a keyring id. Hex doubles it, so a reference is the 8-character
// prefix plus 32 hex digits, 40 characters in all.
constexpr size_t kKeyringIdSize = 16;
constexpr const char* kKeyringLabel = "Brontle Reader password";

// AES-256-GCM sizes: a 256-bit key, the 96-bit nonce that GCM takes directly, and a 128-bit tag.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Key = std::array<unsigned char, kKeySize>;

using CipherContext = UniqueHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// Closes the descriptor on every exit from the enclosing scope, throws included; a negative value
// is held but never closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// Reads the key file; std::nullopt when it does not exist. Throws for any other failure,
// including a file of the wrong size (a damaged key must never be silently replaced).
std::optional<Key> ReadKeyFile(const std::string& path) {
    // O_CLOEXEC keeps this descriptor out of any program that this process starts.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw ESecretsError(Reason("Cannot read the key file", path, errno));
    }
    Key key{};
    unsigned char extra = 0;
    size_t got = 0;
    // Reads until 32 bytes have arrived or the file ends, retrying when a signal interrupts. The
    // one-byte read that follows must then hit end of file, so files of 31 or 33 bytes are both
    // refused as damaged.
    while (got < kKeySize) {
        ssize_t n = ::read(fd.get(), key.data() + got, kKeySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got != kKeySize || ::read(fd.get(), &extra, 1) != 0)
        throw ESecretsError("The key file " + path + " is damaged");
    return key;
}

// Creates the key file with a fresh random key. The file appears under its name complete and
// with mode 0600, or not at all; when another process wins the race, its key is used.
Key CreateKeyFile(const std::string& path) {
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw ESecretsError("Cannot generate a random key");
    // The temporary name carries the process id, so two processes creating the key at once write
    // different files. A leftover file from an earlier run with the same id is removed first.
    std::string temp = path + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            throw ESecretsError(Reason("Cannot create the key file", path, errno));
        // fchmod restores mode 0600 when the umask took bits away at open. fsync puts the key on
        // disk before any name can point at it.
        if (::fchmod(fd.get(), 0600) != 0 ||
            ::write(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()) ||
            ::fsync(fd.get()) != 0) {
            int error = errno;
            ::unlink(temp.c_str());
            throw ESecretsError(Reason("Cannot create the key file", path, error));
        }
    }
    // Unlike rename, link fails with EEXIST rather than replacing an existing key file, so a key
    // published first by another process is never overwritten. errno is saved before the unlink
    // can change it.
    int linked = ::link(temp.c_str(), path.c_str());
    int error = errno;
    ::unlink(temp.c_str());
    if (linked == 0)
        return key;
    // This key lost the race and was never published, so it is wiped and the winner's key is read
    // back instead.
    OPENSSL_cleanse(key.data(), key.size());
    if (error == EEXIST) {
        if (auto theirs = ReadKeyFile(path))
            return *theirs;
    }
    throw ESecretsError(Reason("Cannot create the key file", path, error));
}

std::mutex& KeyMutex() {
    static std::mutex mutex;
    return mutex;
}

// The key is read from its file at every use, never remembered: a key file removed or replaced
// while the program runs must not go on being used (new passwords would be written under a key
// nobody can read later, and values of the new key would read as damaged).
std::optional<Key> LoadKey(bool create) {
    std::string path = SecretKeyPath();
    // One lock covers both reading and creating, so two threads cannot both find the file missing
    // and race to create it; other processes are handled by link.
    std::lock_guard lock(KeyMutex());
    std::optional<Key> key = ReadKeyFile(path);
    if (!key && create)
        key = CreateKeyFile(path);
    return key;
}

} // namespace

std::string SecretKeyPath() {
    return GetDataFolder() + "secret.key";
}

namespace {

// Writes 16 random bytes as 32 lower-case hex digits, high nibble first; for example, byte 0x3c
// gives "3c".
std::string NewKeyringId() {
    unsigned char bytes[kKeyringIdSize];
    if (RAND_bytes(bytes, static_cast<int>(sizeof bytes)) != 1)
        throw ESecretsError("Cannot generate a random nonce");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 0x0f];
    }
    return id;
}

// Gives nullopt unless an open keyring both stores the password and reads it back, which lets the
// caller fall back to the key file.
std::optional<std::string> StoreInKeyring(std::string_view plain) {
    std::string id = NewKeyringId();
    if (!KeyringStore(id, plain, kKeyringLabel))
        return std::nullopt;
    return std::string(kKeyringPrefix) + id;
}

std::string EncryptWithKeyFile(std::string_view plain) {
    // With create set, LoadKey either returns a key or throws, so the dereference always has a
    // value.
    Key key = *LoadKey(true);
    // The layout is nonce, then ciphertext as long as the plaintext (GCM adds no padding), then
    // tag; a 5-byte password gives 12 + 5 + 16 = 33 bytes before Base64.
    std::string out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (RAND_bytes(bytes, static_cast<int>(kNonceSize)) != 1)
        throw ESecretsError("Cannot generate a random nonce");

    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int finalLen = 0;
    // The cipher is chosen first and the nonce length set before the key and nonce are supplied.
    // The length check confirms that exactly one output byte was written per input byte.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytes) &&
              EVP_EncryptUpdate(ctx.get(), bytes + kNonceSize, &len,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) &&
              EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceSize + len, &finalLen) &&
              static_cast<size_t>(len + finalLen) == plain.size() &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                  bytes + kNonceSize + plain.size());
    // The key copy is wiped before the result is checked, so it is cleared on failure too.
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok)
        throw ESecretsError("Cannot encrypt the password");
    return Base64Encode(out);
}

std::optional<std::string> DecryptWithKeyFile(std::string_view stored) {
    try {
        auto raw = TryBase64Decode(stored);
        // Anything shorter than nonce plus tag, 28 bytes, cannot be a sealed value; exactly 28
        // bytes is a sealed empty text.
        if (!raw || raw->size() < kNonceSize + kTagSize)
            return std::nullopt;
        // Decryption never creates a key: with no key file the stored value is simply unreadable.
        std::optional<Key> key = LoadKey(false);
        if (!key)
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
        size_t cipherSize = raw->size() - kNonceSize - kTagSize;
        std::string plain(cipherSize, '\0');
        auto* out = reinterpret_cast<unsigned char*>(plain.data());
        unsigned char tag[kTagSize];
        // The tag sits after the ciphertext: for 33 raw bytes, cipherSize is 5 and the tag starts
        // at offset 17.
        std::memcpy(tag, bytes + kNonceSize + cipherSize, kTagSize);

        CipherContext ctx(EVP_CIPHER_CTX_new());
        int len = 0;
        int finalLen = 0;
        // The tag is set before the final step, which verifies it; a wrong key or any changed byte
        // makes EVP_DecryptFinal_ex return 0.
        bool ok = ctx &&
                  EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) &&
                  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key->data(), bytes) &&
                  EVP_DecryptUpdate(ctx.get(), out, &len, bytes + kNonceSize,
                                    static_cast<int>(cipherSize)) &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) &&
                  EVP_DecryptFinal_ex(ctx.get(), out + len, &finalLen) > 0;
        OPENSSL_cleanse(key->data(), key->size());
        if (!ok) {
            // Plaintext from a failed check is wiped rather than returned.
            OPENSSL_cleanse(plain.data(), plain.size());
            return std::nullopt;
        }
        return plain;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool IsKeyringReference(std::string_view stored) {
    // Both the exact 40-character length and the prefix must match before the text is treated as a
    // keyring reference.
    return stored.size() == kKeyringPrefix.size() + 2 * kKeyringIdSize &&
           stored.starts_with(kKeyringPrefix);
}

std::string EncryptStoredPassword(std::string_view plain) {
    // An empty password is stored as empty text, touching neither the keyring nor the key file.
    if (plain.empty())
        return {};
    // The keyring is preferred; the key file is used only when no open keyring accepts and returns
    // the password.
    if (auto reference = StoreInKeyring(plain))
        return *reference;
    return EncryptWithKeyFile(plain);
}

std::optional<std::string> TryDecryptStoredPassword(std::string_view stored) {
    if (stored.empty())
        return std::string();
    if (IsKeyringReference(stored))
        return KeyringRead(std::string(stored.substr(kKeyringPrefix.size()))).secret;
    return DecryptWithKeyFile(stored);
}

std::optional<std::string> MoveStoredPasswordToKeyring(std::string_view stored) {
    // Only key-file values move. Empty text and existing references give nullopt, as do values
    // that do not decrypt or that hold an empty password.
    if (stored.empty() || IsKeyringReference(stored))
        return std::nullopt;
    std::optional<std::string> plain = DecryptWithKeyFile(stored);
    if (!plain || plain->empty())
        return std::nullopt;
    std::optional<std::string> reference = StoreInKeyring(*plain);
    // The plaintext copy is wiped whether or not the keyring took it.
    OPENSSL_cleanse(plain->data(), plain->size());
    return reference;
}

void ForgetStoredPassword(std::string_view stored) {
    // Only keyring references point at something outside the stored text; the result of the
    // removal is not reported.
    if (IsKeyringReference(stored))
        KeyringRemove(std::string(stored.substr(kKeyringPrefix.size())));
}

std::string DecryptStoredPassword(std::string_view stored) {
    // Unreadable values come back as an empty password, which IsUnreadableStoredPassword tells
    // apart from a stored empty one.
    return TryDecryptStoredPassword(stored).value_or(std::string());
}

bool IsUnreadableStoredPassword(std::string_view stored) {
    // Each call decrypts again or asks the keyring afresh.
    return !TryDecryptStoredPassword(stored).has_value();
}

} // namespace brontle
