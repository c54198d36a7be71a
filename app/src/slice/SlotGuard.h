#pragma once

#include "back/TextMgr.h"
#include "widgets/PlainText.h"

#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <exception>

// An exception leaving a slot ends the program. Settings and catalogue lookups throw for
// records they lack (a hand-edited settings file, a machine the catalogue lacks): the slots
// of the slicing dialogs run their work through here, which logs the failure, tells the
// user and refuses the action.
template <class Work>
bool guardSlot(QWidget* parent, const char* what, Work&& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        std::printf("%s failed: %s\n", what, e.what());
    } catch (...) {
        std::printf("%s failed\n", what);
    }
    PlainText::critical(parent, TextMgr::ts(TextId{10}), TextMgr::ts(TextId{586}), QMessageBox::Ok);
    return false;
}
