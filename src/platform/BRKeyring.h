#pragma once
// The desktop's keyring: the Secret Service on the session bus (GNOME's keyring, KDE's wallet),
// reached through libsecret. Entries carry the schema "org.brontle.Reader.Password" and one
// attribute, "id", a random name chosen by the caller.
//
// The keyring is used only when one is already running: a call never starts a bus or a keyring
// daemon (D-Bus activation could bring up a daemon that asks to create a keyring, with nobody to
// answer in a headless session), and a missing bus or service answers at once.
//
// Nothing here ever asks the user to unlock the keyring: a locked default collection takes no
// writes (the caller keeps the password elsewhere) and its entries read as locked, not as
// missing. The keyring opens again when the desktop unlocks it (at login, or through its own
// keyring manager).
//
// Every call looks at the bus as it is now and holds nothing past its return, so a bus that comes
// or goes while the program runs (or between tests) is seen as it is; a bus that goes away never
// ends the program.
#include <optional>
#include <string>
#include <string_view>

namespace brontle {

enum class KeyringState {
    Absent, // no session bus, or no Secret Service on it, or no default collection
    Locked, // the default collection (or the entry asked for) is locked
    Open,
};

// Whether a keyring answers now and its default collection takes writes.
KeyringState KeyringStatus();

// Writes `secret` under `id` into the default collection, then reads it back. True only when
// the entry holds exactly `secret` afterwards; false when no open keyring answers or the write
// did not hold.
bool KeyringStore(const std::string& id, std::string_view secret, const std::string& label);

struct KeyringEntry {
    KeyringState state = KeyringState::Absent;
    std::optional<std::string> secret; // empty with state Open: the keyring has no such entry
};

KeyringEntry KeyringRead(const std::string& id);

// Removes the entry when the keyring is open; true when it is gone (or was never there).
bool KeyringRemove(const std::string& id);

} // namespace brontle
