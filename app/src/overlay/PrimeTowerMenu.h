#pragma once

#include "overlay/EditModeBar.h"

// The tools of prime-tower editing: place the tower or delete it.
class PrimeTowerMenu : public EditModeBar
{
    Q_OBJECT

public:
    enum Btn
    {
        Add,
        Delete
    };

    PrimeTowerMenu();
};
