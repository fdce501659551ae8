#pragma once
// Stored passwords (feeds, FTP, weblogs, proxy): AES-256-GCM under a random 256-bit key kept in
// `secret.key` in the data folder (mode 0600, created on first use). A stored value is the Base64
// text of nonce (12 bytes) + cipher text + tag (16 bytes).
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle {

struct ESecretsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The data folder + "secret.key".
std::string SecretKeyPath();

// Empty text stays empty. Throws ESecretsError when the key file cannot be read or created.
std::string EncryptStoredPassword(std::string_view plain);

// Empty text stays empty. A value that does not decrypt under this user's key (damaged, changed,
// written under another key, or not Base64) gives empty text; it never throws.
std::string DecryptStoredPassword(std::string_view stored);

} // namespace brontle
