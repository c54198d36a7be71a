#pragma once

#include <QString>

namespace graph
{

// The names of the files a save writes beside its target before the complete file takes the
// target's place, in one place: the writers take them from here, and a later save or open of
// the target removes what an interrupted save left under them. Only these names are ever
// removed, so a user's own files beside the target are safe.
class SaveAside
{
public:
    // A project is written whole under "<target>.tmp".
    static QString projectPath(const QString& target);
    // A mesh file is written under a hidden name that keeps the suffix, which picks the writer:
    // ".<base>-XXXXXX.<suffix>", the six X made unique by QTemporaryFile.
    static QString meshTemplate(const QString& target);
    // Remove what a save of this target wrote aside and never put in its place; the count
    // of files removed.
    static int removeProjectLeftover(const QString& target);
    static int removeMeshLeftovers(const QString& target);
};

} // namespace graph
