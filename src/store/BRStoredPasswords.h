#pragma once
// Stored passwords that can no longer be decrypted, for the front ends to say once, at start,
// that they must be entered again.
//
// That happens when the key file secret.key was lost or replaced (a restored backup without it,
// another computer). The stored values are kept as they are (see TBRFeed::passwordUnreadable
// and TBROptions::IsStoredPasswordUnreadable): restoring the old key brings them back, and a
// password typed anew replaces them.
#include <string>
#include <vector>

namespace brontle {

class Connection;

struct TUnreadablePasswords {
    bool proxy = false;       // the custom proxy password of the settings
    std::vector<int> feedIds; // feeds whose stored FeedPassword cannot be decrypted
    bool empty() const { return !proxy && feedIds.empty(); }
};

// Looks at the settings and at every feed's stored password on this thread's connection.
TUnreadablePasswords FindUnreadablePasswords();
TUnreadablePasswords FindUnreadablePasswords(Connection& connection);

// Moves every password still kept in the key file's form (the proxy's, the feeds' and weblogs',
// the weblogs' FTP, the sync accounts') into the desktop's keyring, when one is open; called at
// every start, it finds nothing left to do after the first. A value is replaced only after the
// keyring gave it back, and only when nobody changed it meanwhile; whatever the keyring does not
// take stays as it was.
void MoveStoredPasswordsToKeyring();
void MoveStoredPasswordsToKeyring(Connection& connection);

// One message for all of them: kPasswordMustBeEnteredAgain and which they are ("the proxy
// password", "the feeds ..." by their display titles).
std::string DescribeUnreadablePasswords(const TUnreadablePasswords& found, Connection& connection);

} // namespace brontle
