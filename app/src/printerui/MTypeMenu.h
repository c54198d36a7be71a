#pragma once

#include <QActionGroup>
#include <QMenu>

// One checkable entry per catalogue machine. While a printer is the current connection the
// menu shows that printer's type, makes it the program's machine and cannot be changed.
class MTypeMenu : public QMenu
{
    Q_OBJECT

public:
    explicit MTypeMenu(QWidget* parent);

private:
    void onActionToggled(bool checked);
    void onCurrentConnectionChanged(int id);
    void onMachineIdChanged(int id, int lastId, QObject* source);

    QActionGroup* m_group;
};
