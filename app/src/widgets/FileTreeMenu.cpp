#include "widgets/FileTreeMenu.h"

#include "utils/Utils.h"

#include <QDir>

FileTreeMenu::FileTreeMenu(const QString& path, const QStringList& suffixes, QWidget* parent)
    : FileTreeMenu(path, suffixes, parent, QStringList())
{
}

// A link back up the tree would nest menus without end, so a folder already on the chain
// is left out; a link to a folder elsewhere is listed like any folder.
FileTreeMenu::FileTreeMenu(const QString& path, const QStringList& suffixes, QWidget* parent,
                           QStringList chain)
    : QMenu(parent), m_folder(path)
{
    chain.append(QFileInfo(path).canonicalFilePath());
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (chain.contains(entry.canonicalFilePath()))
                continue;
            auto* sub = new FileTreeMenu(Utils::joinPath(path, entry.fileName()), suffixes, this, chain);
            connect(sub, qOverload<const QString&>(&FileTreeMenu::triggered), this,
                    qOverload<const QString&>(&FileTreeMenu::triggered));
            addMenu(sub)->setText(entry.fileName());
        } else if (suffixes.contains(entry.suffix(), Qt::CaseInsensitive)) {
            connect(addAction(entry.fileName()), &QAction::triggered, this, &FileTreeMenu::onActionTriggered);
        }
    }
}

void FileTreeMenu::onActionTriggered()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        emit triggered(Utils::joinPath(m_folder, action->text()));
}
