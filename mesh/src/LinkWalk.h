#pragma once

#include "FolderHandle.h"

#include <string>
#include <sys/stat.h>

namespace cwmesh
{

// Finds the folder a path leads to as the system does, one name at a time, each folder opened
// before the next name is looked up in it, so that what is judged of a folder stays true of the
// folder then used. Links on the way are followed as the kernel's protected links rule has it,
// whether the system applies that rule or not: in a sticky folder that all may write, only a
// link of the user's or of the folder's owner leads anywhere. One walk counts the links of
// every path it is given, as the system counts those of one lookup.
class LinkWalk
{
public:
    // Opens the folder in which the last name of path lies (a relative path taken from the folder
    // `from`, a handle or AT_FDCWD) and gives that name, empty for a path that ends in a slash.
    // False with errno: ELOOP for too many links, EACCES for a link the rule does not follow.
    bool folderOf(int from, const std::string& path, FolderHandle& folder, std::string& name);
    // Counts one link more; false, errno ELOOP, past as many as the system follows.
    bool hop();

    // The protected links rule for a link (lstat) in a folder (stat).
    static bool mayFollow(const struct stat& link, const struct stat& folder);
    // The text of the link called name in folder.
    static bool readLink(int folder, const std::string& name, std::string& text);

private:
    int m_hops = 0;
};

} // namespace cwmesh
