#pragma once

#include "overlay/EditModeBar.h"

// The tools of support editing: add supports, delete supports, or pick the models that
// automatic and clear supports apply to.
class SupportMenu : public EditModeBar
{
    Q_OBJECT

public:
    enum Btn
    {
        Add,
        Delete,
        ModelSelect
    };

    SupportMenu();
};
