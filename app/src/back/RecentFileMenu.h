#pragma once

#include "widgets/RecentMenu.h"

// The files opened lately, newest on top; choosing an entry opens it again.
class RecentFileMenu : public RecentMenu
{
    Q_OBJECT

public:
    explicit RecentFileMenu(QWidget* parent);

public slots:
    void addFile(const QString& fileName);
    void clearFile();
    void loadFile();

protected:
    void onChosen(const QString& path) override;
};
