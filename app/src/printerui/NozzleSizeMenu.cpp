/*
 * Rebuilds its entries from the current machine's nozzle sizes and keeps UiStateMgr's nozzle size
 * in step. A machine change brings in the size stored in ConfigMgr, and checking an entry sets
 * that entry's size.
 */
#include "printerui/NozzleSizeMenu.h"

#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "widgets/DblValidator.h"

NozzleSizeMenu::NozzleSizeMenu(QWidget* parent) : QMenu(parent), m_group(new QActionGroup(this))
{
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id) { onMachineIdChanged(id); });
    onMachineIdChanged(ui->machineId());
}

void NozzleSizeMenu::onMachineIdChanged(int id)
{
    clear(); // deletes the entries, which leaves the group empty
    const std::map<int, float>& sizes = Singleton<ConfigMgr>::instance()->nozzleSize;
    const auto it = sizes.find(id);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    // Only a test's record outside the catalogue lacks a stored size: it keeps the current one.
    const bool known = it != sizes.end();
    const float stored = known ? it->second : ui->nozzleSize();
    for (float size : ui->machine().nozzleSizes) {
        QAction* act = addAction(DblValidator::fieldText(size) + QStringLiteral(" mm"));
        act->setData(size);
        act->setCheckable(true);
        // An exact float comparison: a stored size that equals none of the machine's sizes leaves
        // every entry unchecked, yet is still made current below.
        act->setChecked(size == stored);
        connect(act, &QAction::toggled, this, &NozzleSizeMenu::onActionToggled);
        m_group->addAction(act);
    }
    // The entries were checked before their signal was connected, so the size has to be passed on
    // here.
    if (known)
        ui->setNozzleSize(stored, this);
}

void NozzleSizeMenu::onActionToggled(bool checked)
{
    auto* act = qobject_cast<QAction*>(sender());
    if (checked && act)
        Singleton<UiStateMgr>::instance()->setNozzleSize(act->data().toFloat(), this);
}
