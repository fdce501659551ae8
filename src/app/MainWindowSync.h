#pragma once
// The window's side of synchronising with a Tiny Tiny RSS server: the tree's Synchronise command
// on an account's folder (or anything inside it) runs the account's sync off the GUI thread,
// behind a progress dialog that can cancel it, then re-reads the tree and the list; on "Feeds" it
// adds an account.
namespace brontle {

class TMainWindowServices;

// Synchronises the account that holds the node; on "Feeds" it adds an account (the account dialog
// checks the login first) and runs its first sync. False when the node belongs to no account and
// is not "Feeds" (the caller then does what the command does elsewhere). While working offline
// nothing is sent and the user is told why; a failed sync is shown with the server's reason.
bool SynchroniseAccountOf(TMainWindowServices& services, int nodeId);

} // namespace brontle
