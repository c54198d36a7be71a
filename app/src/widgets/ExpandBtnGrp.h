#pragma once

#include <QButtonGroup>

class ImgExpandBtn;

// Groups the expandable tool buttons: while one of them is expanded the others are ready,
// so a single click on another one moves the pop-up there.
class ExpandBtnGrp : public QButtonGroup
{
    Q_OBJECT

public:
    using QButtonGroup::QButtonGroup;

    void addButton(ImgExpandBtn* b, int id = -1);
    void removeButton(ImgExpandBtn* b);

public slots:
    void onReady(bool ready);
};
