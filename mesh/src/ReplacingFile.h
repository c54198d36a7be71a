#pragma once

#include "FolderHandle.h"

#include <cstddef>
#include <string>

namespace cwmesh
{

// The one way every writer replaces a file. A link at the target (as dotfile managers make them) is
// followed, through a chain of links, to the file it leads to, which is replaced while the link
// stays; a dangling link creates the file where it points. In a sticky folder all may write, only a
// link of the user's or of the folder's owner is followed, as the kernel's protected links rule has
// it; any other link there is replaced itself, as is a link to a folder or a device. The superuser's
// save replaces no other user's link: one it does not follow, also one that leads to anything but
// a file of that user's, is refused (errno EPERM) and left as it is, never turned into a file its
// owner could no longer write. Every name is judged once, one folder at a time, and every step
// after the judgement (the create, the owner, the mode, the rename, the removal) acts on the
// folder then opened: a folder on the path swapped for a link meanwhile cannot take the write
// elsewhere. The new content goes into a temporary file of a fresh name,
// "<file>.<tag>XXXXXX.part" in the replaced file's own folder (so the rename stays on one file
// system), created exclusively: no existing path is ever opened through a link, so a link planted
// beside the file cannot take the write. Only a complete, flushed file is renamed over the file. The earlier file stays whole until then and
// lends the new one its permissions, its group where the user may give it, and its owner where the
// process may (the superuser's save of a user's file leaves it the user's); a file system that
// keeps no modes or owners is no reason to fail. A failure removes the temporary file and nothing
// else. A file the user may not write is not replaced either. The temporary file is locked (flock)
// while it is open, which tells a live replacement's file from a leftover.
class ReplacingFile
{
public:
    // The tag goes into the temporary name, for owners that recognise their own leftovers.
    explicit ReplacingFile(const std::string& target, const std::string& tag = std::string());
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file. False when it cannot be, when something other than a
    // regular file or a link not followed (a folder, a device) holds the name of the file to
    // replace, when the user may not write the file there (errno EACCES), when the links
    // lead through too many hops (errno ELOOP), and, in the superuser's save, at another
    // user's link not followed (errno EPERM). A refusal leaves nothing behind.
    bool open();
    // The open file's descriptor, -1 when none; it stays this object's.
    int handle() const { return m_fd; }
    // A name that reaches the open file and nothing else, for writers that open by name (child
    // processes included): even a link put where the temporary file lay cannot take their
    // writes.
    std::string writePath() const;
    const std::string& temporaryPath() const { return m_temp; }
    // True for a name writePath gives: writers that check a name's extension take it, since
    // the caller chose the writer by the target's.
    static bool isWritePath(const std::string& path);
    bool write(const char* data, std::size_t size);
    // Puts the written content to disk, renames it over the target and puts the folder to disk;
    // false leaves the target as it was.
    bool commit();
    void discard();

    // Replaces target with the given bytes.
    static bool replace(const std::string& target, const char* data, std::size_t size);
    // True when name (a file name, no folder) is a temporary name of a replacement of the
    // file called targetName with this tag.
    static bool isTemporaryOf(const std::string& name, const std::string& targetName,
                              const std::string& tag = std::string());
    // True when name is a temporary name of a replacement, with this tag, of a file whose
    // name ends with targetSuffix in any case; every name cut to the longest a folder entry
    // may hold is taken too, as it no longer shows what it was cut from.
    static bool isTemporaryOfSuffix(const std::string& name, const std::string& targetSuffix,
                                    const std::string& tag = std::string());
    // False, with errno EACCES, for a regular file at target (or where its links lead) that
    // the user may not write as its permission bits say; the superuser, whom the system lets
    // write anything, is held back only by a file with no write bit at all, and by another
    // user's link not followed (errno EPERM).
    static bool mayReplace(const std::string& target);
    // Opens path for reading by the rule a replacement of it writes by: through the links a
    // replacement follows, to the file it would replace. A link a replacement would not follow
    // is not read either (errno EACCES; EPERM for the superuser), so that no save copies
    // what it leads to into a file of its own. Flags as for open(2), O_NOFOLLOW and O_CLOEXEC
    // added; the descriptor, or -1 with errno.
    static int openForReading(const std::string& path, int flags);
    // For a process about to end without its writers' end: removes the temporary file of every
    // replacement under way and commits none of them any more, nor opens another; the earlier
    // files stay whole. The number removed.
    static int abandonAll();
    // Removes the regular files a replacement of target that was cut short left beside the
    // file replaced, those whose writer has ended (no lock held on them); the number removed.
    static int removeLeftovers(const std::string& target, const std::string& tag = std::string());
    // The same for every file of folder whose name ends with targetSuffix (in any case, as a
    // folder's scan takes files), and for the leftovers whose names were cut to the longest a
    // folder entry may hold: only for a folder that holds files of that suffix alone.
    static int removeLeftoversIn(const std::string& folder, const std::string& targetSuffix,
                                 const std::string& tag = std::string());

private:
    bool stillNamed() const;
    bool enrol();
    bool abandoned() const;
    bool renameUnlessAbandoned();

    std::string m_target;
    std::string m_tag;
    // Where the links at the target lead: the folder of the file actually replaced, opened
    // as it was judged, and the file's name in it.
    FolderHandle m_folder;
    std::string m_name;
    std::string m_tempName;
    // The temporary file's path, as the folder's handle names it.
    std::string m_temp;
    int m_fd = -1;
    // Among the replacements under way that an end abandons.
    bool m_enrolled = false;
};

} // namespace cwmesh
