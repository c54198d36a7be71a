/*
 * Encodes the target's path for the file system and passes it on; an empty path removes nothing.
 */
#include "SaveAside.h"

#include "ReplacingFile.h"

#include <QFile>

namespace graph
{

int SaveAside::removeLeftovers(const QString& target)
{
    return target.isEmpty() ? 0 : cwmesh::ReplacingFile::removeLeftovers(QFile::encodeName(target).toStdString());
}

} // namespace graph
