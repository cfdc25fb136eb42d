#pragma once
// Files that stand for per-user named objects (locks, service sockets): all of a user's programs find
// them in one folder that no other user can enter, take or plant files in.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Socket files are named RuntimeFile(kind, name, kMaxSocketName) with a kind of at most kMaxSocketKind
// letters; the runtime folder is chosen so that every such path fits in a socket address.
inline constexpr size_t kMaxSocketKind = 4;
inline constexpr size_t kMaxSocketName = 48;

// The folder for this user's named objects, the first of these that will do:
//  1. $XDG_RUNTIME_DIR, when it is an absolute path to a folder (not a link) of this user's that no one
//     else may enter. One that is there but fails that (open to all, another user's) is not used, and
//     standard error says once why.
//  2. "kv" in $XDG_STATE_HOME (else ~/.local/state), made 0700 with what leads to it, when it passes
//     the same check, sits in a folder no one else may write in, and is short enough for sockets.
//     Every program of the user finds it, and another user cannot take its name first.
//  3. UserFolderIn("/tmp").
std::filesystem::path RuntimeFolder();

// "<base>/korvanta-<uid>", made for this user alone (0700) when it is not there, and taken only when it
// is a folder (not a link) of this user's that no one else may enter. When another user holds that name
// (or it is a link, or open to others) a fresh folder of this process's own is made in base instead and
// standard error says once why: other programs of the user are not found there, but nothing is shared
// with whoever took the name. That folder goes with all it holds when the process ends normally.
// When not even that folder can be made, a path below /dev/null, where nothing can be made either.
std::filesystem::path UserFolderIn(const std::filesystem::path& base);

// "korvanta-<kind>-<name>" in the runtime folder (with the user id when that is a folder in /tmp).
// Letters are folded to lower case, digits, '-' and '_' stay and every other byte becomes %XX, so no
// name reaches outside the folder and different names (ignoring case) never share a file. Names whose
// encoding is longer than maxEncoded are cut and given a hash.
std::filesystem::path RuntimeFile(const std::string& kind, const std::string& name, size_t maxEncoded = 200);

// The prefix RuntimeFile puts before the encoded name, and the name back from an encoded one
// (nullopt for a cut name or one that is not ours).
std::string RuntimeFilePrefix(const std::string& kind);
std::optional<std::string> DecodeRuntimeName(const std::string& encoded);

}  // namespace platform
