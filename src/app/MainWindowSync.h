#pragma once
// The window's side of synchronising with a Tiny Tiny RSS server: the tree's Synchronise command
// on an account's folder (or anything inside it) runs the account's sync off the GUI thread,
// behind a progress dialog that can cancel it, then re-reads the tree and the list; on "Feeds" it
// adds an account. Subscribing inside an account and deleting its feeds go to the server too.
#include <optional>
#include <string>
#include <vector>

namespace brontle {

class TMainWindowServices;

// Synchronises the account that holds the node; on "Feeds" it adds an account (the account dialog
// checks the login first) and runs its first sync. False when the node belongs to no account and
// is not "Feeds" (the caller then does what the command does elsewhere). While working offline
// nothing is sent and the user is told why; a failed sync is shown with the server's reason.
bool SynchroniseAccountOf(TMainWindowServices& services, int nodeId);

// A new feed by the focused node that lands inside a sync account is subscribed to by the server
// (behind the progress dialog) instead of becoming a local feed, and appears under the account
// with the server's title, refreshed by the server. Nothing when that place is in no account: the
// caller adds a local feed. Otherwise the new feed's id, shown and selected in the tree. Throws
// ESyncError with the reason (the offline message while working offline, when nothing is sent);
// nothing local changes then.
std::optional<int> SubscribeInSyncAccount(TMainWindowServices& services, const std::string& address,
                                          int focusedNodeId);

// Deleting synced feeds unsubscribes them on their server after a question, which moves each to
// "Deleted Items"; a refusal or a failure (shown with the server's reason) leaves a feed where it
// was. Returns the ids that are not synced feeds, for the ordinary delete.
std::vector<int> UnsubscribeSyncedFeeds(TMainWindowServices& services,
                                        const std::vector<int>& nodeIds);

// A synced feed renamed here, or moved between its account's folders, is renamed or moved on a
// Google Reader API server too (behind the progress dialog; a failure is shown with the server's
// reason). Tiny Tiny RSS's API has no such call, and nothing is sent while working offline: the
// name then stays local, and the server's place comes back at the next sync.
void RenameOnSyncServer(TMainWindowServices& services, int nodeId, const std::string& title);
void MoveOnSyncServer(TMainWindowServices& services, const std::vector<int>& nodeIds);

} // namespace brontle
