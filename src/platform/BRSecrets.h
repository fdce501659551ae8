#pragma once
// Stored passwords (feeds, FTP, weblogs, proxy, sync accounts). The text that the settings, the
// database and the account files hold for a password is one of two forms, never the password:
//
// - "keyring:" and 32 hexadecimal digits: the name of an entry in the desktop's keyring
//   (platform/BRKeyring.h), used whenever a running keyring is open for writing;
// - otherwise the fallback, AES-256-GCM under a random 256-bit key kept in `secret.key` in the
//   data folder (mode 0600, created on first use): the Base64 text of nonce (12 bytes) + cipher
//   text + tag (16 bytes).
//
// A password written while no keyring answered (none running, or its collection locked) stays
// in the fallback form until MoveStoredPasswordToKeyring moves it over at a later start.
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

// Empty text stays empty. Throws ESecretsError when the keyring takes no writes and the key file
// cannot be read or created.
std::string EncryptStoredPassword(std::string_view plain);

// Empty text stays empty. A value that does not decrypt under this user's key (damaged, changed,
// written under another key, or not Base64) gives std::nullopt; it never throws. That happens
// when `secret.key` was lost or replaced: the stored value must then be kept as it is (the key
// may still come back) and the user told that the password must be entered again.
std::optional<std::string> TryDecryptStoredPassword(std::string_view stored);

// As TryDecryptStoredPassword, with empty text for a value that cannot be decrypted.
std::string DecryptStoredPassword(std::string_view stored);

// True when `stored` holds a password that cannot be decrypted under this user's key, or names a
// keyring entry that cannot be read now (no keyring, locked, or the entry is gone).
bool IsUnreadableStoredPassword(std::string_view stored);

// True when `stored` names an entry of the desktop's keyring.
bool IsKeyringReference(std::string_view stored);

// For a password kept in the fallback form: writes it into the keyring, reads it back and gives
// the stored text that now stands for it. std::nullopt when there is nothing to move (empty, in
// the keyring already, not decryptable) or no open keyring took it. The caller replaces its
// stored text with the result and, when it cannot, calls ForgetStoredPassword on the result.
std::optional<std::string> MoveStoredPasswordToKeyring(std::string_view stored);

// Removes the keyring entry a stored text names (nothing for the fallback form): for a stored
// text that has just been replaced or whose owner is deleted.
void ForgetStoredPassword(std::string_view stored);

// Told to the user, once, when stored passwords can no longer be read.
inline constexpr std::string_view kPasswordMustBeEnteredAgain =
    "A stored password can no longer be read (the key file secret.key was lost or replaced, or "
    "the desktop's keyring is locked or no longer holds it). The password must be entered "
    "again, or the keyring unlocked.";

} // namespace brontle
