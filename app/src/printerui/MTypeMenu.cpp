/*
 * Keeps the checked menu entry and the program's machine id in step in both directions. A checked
 * entry is passed to UiStateMgr with this menu as the source, and a change made elsewhere comes
 * back as a signal that checks the matching entry. A current printer connection overrides both:
 * its machine is checked and the entries stay disabled until the connection id is -1 again.
 */
#include "printerui/MTypeMenu.h"

#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "settings/DataMgr.h"

MTypeMenu::MTypeMenu(QWidget* parent) : QMenu(parent), m_group(new QActionGroup(this))
{
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    for (const DatMachine& machine : Singleton<DataMgr>::instance()->m_machines) {
        QAction* act = addAction(machine.name);
        act->setData(machine.id);
        act->setCheckable(true);
        // Set before the connect below, so filling the menu doesn't run onActionToggled.
        act->setChecked(machine.id == ui->machineId());
        m_group->addAction(act);
        connect(act, &QAction::toggled, this, &MTypeMenu::onActionToggled);
    }
    connect(Singleton<MultiComMgr>::instance(), &MultiComMgr::currentConnectionChanged, this,
            &MTypeMenu::onCurrentConnectionChanged);
    connect(ui, &UiStateMgr::machineIdChanged, this, &MTypeMenu::onMachineIdChanged);
}

void MTypeMenu::onActionToggled(bool checked)
{
    auto* act = qobject_cast<QAction*>(sender());
    // The group is exclusive: checking one entry unchecks another, which also arrives here and is
    // ignored.
    if (!checked || !act)
        return;
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    const int id = act->data().toInt();
    // Equal when onMachineIdChanged did the checking, which ends the round trip.
    if (id != ui->machineId())
        ui->setMachineId(id, this);
}

void MTypeMenu::onMachineIdChanged(int id, int, QObject* source)
{
    if (source == this)
        return;
    for (QAction* act : m_group->actions()) {
        if (act->data().toInt() == id)
            act->setChecked(true);
    }
}

// Checking the printer's entry switches the program's machine through onActionToggled; a
// type no entry carries checks nothing but still locks the menu.
void MTypeMenu::onCurrentConnectionChanged(int id)
{
    const int printerMachine = Singleton<MultiComMgr>::instance()->datCurrent().info.machineId;
    for (QAction* act : m_group->actions()) {
        if (id != -1 && act->data().toInt() == printerMachine)
            act->setChecked(true);
        act->setEnabled(id == -1);
    }
}
