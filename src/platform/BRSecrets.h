#pragma once
// Stored passwords (feeds, FTP, weblogs, proxy): AES-256-GCM under a random 256-bit key kept in
// `secret.key` in the data folder (mode 0600, created on first use). A stored value is the Base64
// text of nonce (12 bytes) + cipher text + tag (16 bytes).
#include <optional>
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
// written under another key, or not Base64) gives std::nullopt; it never throws. That happens
// when `secret.key` was lost or replaced: the stored value must then be kept as it is (the key
// may still come back) and the user told that the password must be entered again.
std::optional<std::string> TryDecryptStoredPassword(std::string_view stored);

// As TryDecryptStoredPassword, with empty text for a value that cannot be decrypted.
std::string DecryptStoredPassword(std::string_view stored);

// True when `stored` holds a password that cannot be decrypted under this user's key.
bool IsUnreadableStoredPassword(std::string_view stored);

// Told to the user, once, when stored passwords can no longer be decrypted.
inline constexpr std::string_view kPasswordMustBeEnteredAgain =
    "A stored password can no longer be decrypted (the key file secret.key was lost or "
    "replaced). The password must be entered again.";

} // namespace brontle
