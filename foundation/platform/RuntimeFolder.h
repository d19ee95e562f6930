#pragma once

#include <QString>

namespace tsubomi {

/// What MakePrivateFolder found.
enum class PrivateFolderState {
    Ready,       ///< the user's own: a real folder, owned by the user, mode 0700
    Unavailable, ///< it cannot be made (no home folder, a read-only disk)
    NotPrivate,  ///< it exists, but as a symbolic link, with another owner or another mode
};

/// Makes the folder when it is missing (missing parents owner-only too) and checks that it belongs
/// to the user alone. Nothing may be kept in a folder that is NotPrivate: its owner, or whoever may
/// write in it, could make or hold the files first.
PrivateFolderState MakePrivateFolder(const QString& folder);

/// $XDG_RUNTIME_DIR when it names a folder the user may write in; empty otherwise (a login without
/// a desktop, cron, su).
QString RuntimeFolderFromEnvironment();

/// The user's own stand-in for $XDG_RUNTIME_DIR: $XDG_CACHE_HOME/tsubomi/runtime-<computer name>
/// (default under ~/.cache). It is never in the shared temporary folder, where another user could
/// make it, or the files in it, first. The computer's name keeps the programs of one user on two
/// computers that share a home folder apart.
QString PrivateRuntimeFolder();

/// Where the marks of the user's running programs go: RuntimeFolderFromEnvironment, else
/// PrivateRuntimeFolder.
QString UserRuntimeFolder();

} // namespace tsubomi
