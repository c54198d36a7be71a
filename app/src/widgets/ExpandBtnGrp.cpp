/*
 * Passes the ready state one button signals on to the group's other buttons.
 */
#include "widgets/ExpandBtnGrp.h"

#include "widgets/ImgExpandBtn.h"

void ExpandBtnGrp::addButton(ImgExpandBtn* b, int id)
{
    // Set before connecting, so this first state does not reach the others.
    b->setReadyed(b->isChecked());
    connect(b, &ImgExpandBtn::readyed, this, &ExpandBtnGrp::onReady);
    QButtonGroup::addButton(b, id);
}

void ExpandBtnGrp::removeButton(ImgExpandBtn* b)
{
    disconnect(b, nullptr, this, nullptr);
    QButtonGroup::removeButton(b);
}

void ExpandBtnGrp::onReady(bool ready)
{
    for (QAbstractButton* button : buttons()) {
        auto* expandBtn = qobject_cast<ImgExpandBtn*>(button);
        // Called directly, sender() is null and no button is skipped.
        if (expandBtn && button != sender())
            expandBtn->setReadyed(ready);
    }
}
