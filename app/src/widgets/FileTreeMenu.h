#pragma once

#include <QMenu>
#include <QStringList>

// A menu of the files in a folder tree: every subfolder a submenu, every file with one of
// the suffixes an entry. Choosing an entry at any depth reports the file's full path
// through the top menu's triggered(QString). Filled once, at construction.
class FileTreeMenu : public QMenu
{
    Q_OBJECT

public:
    FileTreeMenu(const QString& path, const QStringList& suffixes, QWidget* parent);

signals:
    void triggered(const QString& fileName);

public slots:
    void onActionTriggered();

private:
    // `chain`: the real paths of the folders from the top menu down to this one.
    FileTreeMenu(const QString& path, const QStringList& suffixes, QWidget* parent, QStringList chain);

    QString m_folder;
};
