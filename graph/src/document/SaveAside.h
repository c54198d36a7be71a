#pragma once

#include <QString>

namespace graph
{

// Every save writes beside its target first (beside the file a link at the target leads to),
// through cwmesh::ReplacingFile; a later save or open of the target removes what an
// interrupted one left there. Only the temporary names of
// that target's own saves are ever removed, so a user's own files beside it are safe, and only
// those whose writer has ended: another copy of the program saving the same file keeps its own.
class SaveAside
{
public:
    // The number of files removed.
    static int removeLeftovers(const QString& target);
};

} // namespace graph
