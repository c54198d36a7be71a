#pragma once

#include <cstddef>
#include <string>

namespace cwmesh
{

// The one way every writer replaces a file. The new content goes into a temporary file of a
// fresh name, "<target>.<tag>XXXXXX.part" in the target's own folder (so the rename stays on
// one file system), created exclusively: no existing path is ever opened and no link followed,
// so a link planted beside the target cannot lead the write elsewhere. Only a complete, flushed
// file is renamed over the target, which a link at the target does not redirect either: the
// link itself is replaced. The earlier file stays whole until then and lends the new one its
// permissions and, where the user may set it, its group; a failure removes the temporary file
// and nothing else. A file the user may not write is not replaced either. The temporary file is
// locked (flock) while it is open, which tells a live replacement's file from a leftover.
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
    // regular file or a link (a folder, a device) holds the target's name, and when the user
    // may not write the file there (errno EACCES).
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
    // False, with errno EACCES, for a regular file at target that the user may not write as
    // its permission bits say; the superuser, whom the system lets write anything, is held
    // back only by a file with no write bit at all.
    static bool mayReplace(const std::string& target);
    // Removes the regular files a replacement of target that was cut short left beside it,
    // those whose writer has ended (no lock held on them); the number removed.
    static int removeLeftovers(const std::string& target, const std::string& tag = std::string());

private:
    bool stillNamed() const;

    std::string m_target;
    std::string m_tag;
    std::string m_temp;
    int m_fd = -1;
};

} // namespace cwmesh
