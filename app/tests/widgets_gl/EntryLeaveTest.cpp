// A number field takes or refuses an entry as the user really leaves it: a menu opening over
// the field, its own context menu included, leaves the entry as it is, so that a field emptied
// to paste into it is neither refused nor filled with the old value.
#include "WidgetsTestApp.h"
#include "../FieldNotes.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "widgets/ClampSpin.h"
#include "widgets/IntValidator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

namespace {

// Closes every menu that opens, as Escape does, and counts them.
class MenuCloser
{
public:
    MenuCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                ++m_count;
                menu->close();
            }
        });
        m_timer.start(10);
    }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};

// A click of `button` on `w` as the window system delivers it, through the window: the toolkit
// turns a right press into a context menu only there.
void clickThroughWindow(QWidget* w, Qt::MouseButton button)
{
    QWidget* window = w->window();
    QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, w->mapTo(window, w->rect().center()));
}

struct Kind
{
    const char* name;
    // The field, made in `dlg`, and the line edit the user types into.
    std::function<QWidget*(QDialog& dlg)> make;
    std::function<QLineEdit*(QWidget* field)> edit;
};

const Kind kKinds[] = {
    {"spin box",
     [](QDialog& dlg) {
         auto* spin = new ClampSpin(&dlg);
         spin->init(1, 100, 1, 0, QString());
         spin->setValue(40);
         return static_cast<QWidget*>(spin);
     },
     [](QWidget* field) { return field->findChild<QLineEdit*>(); }},
    {"line edit",
     [](QDialog& dlg) {
         auto* edit = new QLineEdit(QStringLiteral("40"), &dlg);
         auto* validator = new IntValidator(1, 100, edit);
         edit->setValidator(validator);
         validator->watch(edit);
         return static_cast<QWidget*>(edit);
     },
     [](QWidget* field) { return static_cast<QLineEdit*>(field); }},
};

} // namespace

TEST(EntryLeave, ARightClickOnAnEmptiedFieldRefusesNothingAndTheEntryGoesOn)
{
    widgetsApp();
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        QDialog dlg;
        auto* layout = new QVBoxLayout(&dlg);
        QWidget* field = kind.make(dlg);
        auto* next = new QLineEdit(&dlg);
        layout->addWidget(field);
        layout->addWidget(next);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Without a window manager the dialog is made active by hand.
        QApplication::setActiveWindow(&dlg);
        QLineEdit* edit = kind.edit(field);
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(dlg.focusWidget(), field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        ASSERT_EQ(edit->text(), QString());

        QStringList told;
        ModalAnswer answer(ModalAnswer::everyBox(told));
        {
            MenuCloser closer;
            clickThroughWindow(edit, Qt::RightButton);
            // A spin box waits in its menu, a line edit's opens without a wait.
            EXPECT_TRUE(waitUntil([&] { return closer.count() == 1 && !QApplication::activePopupWidget(); }))
                << "the field's own menu opened and closed";
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(notedRefusal(field), QString());
        EXPECT_EQ(told, QStringList());
        EXPECT_EQ(edit->text(), QString()) << "still empty for what the user pastes";
        EXPECT_EQ(dlg.focusWidget(), field);

        // What is then put in counts as the field is left.
        QTest::keyClicks(edit, QStringLiteral("7"));
        next->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(notedRefusal(field), QString());
        EXPECT_EQ(told, QStringList());
        EXPECT_EQ(edit->text(), QStringLiteral("7"));
    }
}

// A button that takes no keyboard (a tool button of a panel) leaves the entry in the field: its
// click takes the entry first, as a click on a button that takes the keyboard does, so that what
// the button reads is what was typed; an entry refused this way is the click's answer.
TEST(EntryLeave, AButtonThatTakesNoKeyboardTakesTheEntryFirst)
{
    widgetsApp();
    const struct
    {
        const char* typed;
        const char* read; // what the button reads; empty for a refusal
    } entries[] = {{"50", "50"}, {"500", ""}};
    for (const Kind& kind : kKinds) {
        for (const auto& entry : entries) {
            SCOPED_TRACE(std::string(kind.name) + " " + entry.typed);
            QDialog dlg;
            auto* layout = new QVBoxLayout(&dlg);
            QWidget* field = kind.make(dlg);
            auto* button = new QPushButton(QStringLiteral("Go"), &dlg);
            button->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(field);
            layout->addWidget(button);
            QString read;
            bool answered = false;
            QLineEdit* edit = kind.edit(field);
            QObject::connect(button, &QPushButton::clicked, [&] {
                answered = FieldNote::refusedByThisClick(&dlg);
                read = answered ? QString() : edit->text();
            });
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            QApplication::setActiveWindow(&dlg);
            field->setFocus(Qt::MouseFocusReason);
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(entry.typed));
            clickThroughWindow(button, Qt::LeftButton);
            EXPECT_TRUE(field->hasFocus()) << "the keyboard stays";
            EXPECT_EQ(read, QString::fromLatin1(entry.read));
            const bool refused = *entry.read == '\0';
            EXPECT_EQ(answered, refused);
            EXPECT_EQ(notedRefusal(field).isEmpty(), !refused);
            EXPECT_EQ(edit->text(), QString::fromLatin1(refused ? "40" : "50"));
        }
    }
}
