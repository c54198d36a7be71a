#pragma once

#include <QActionGroup>
#include <QMenu>

// One checkable entry per nozzle size of the current machine, rebuilt at every machine
// change; the size stored for the machine is checked and made current.
class NozzleSizeMenu : public QMenu
{
    Q_OBJECT

public:
    explicit NozzleSizeMenu(QWidget* parent);

private:
    void onMachineIdChanged(int id);
    void onActionToggled(bool checked);

    QActionGroup* m_group;
};
