// A number field takes or refuses an entry as the user really leaves it: a menu opening over
// the field, its own context menu included, leaves the entry as it is, so that a field emptied
// to paste into it is neither refused nor filled with the old value. A shortcut takes only the
// entry of the field that has the keyboard in its window; a refusal a page change, a fold or a
// scroll hides stays told where the user sees it.
#include "WidgetsTestApp.h"
#include "../FieldNotes.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "widgets/ClampSpin.h"
#include "widgets/EntryRefusal.h"
#include "widgets/FoldMarks.h"
#include "widgets/IntValidator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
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

// Shows `dlg` and makes it the active window, as a click on it does under a window manager.
void showActive(QDialog& dlg)
{
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QApplication::setActiveWindow(&dlg);
}

// Gives `field` the keyboard and types `typed` over what it shows.
void typeOver(QWidget* field, QLineEdit* edit, const char* typed)
{
    field->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(typed));
}

void pressCtrlS(QWidget& window) { QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier); }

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

// 999 typed, then another tab clicked: the page change refuses the entry as it leaves the field,
// and hides the field. The refusal stays told: the balloon points at the tab of the field's page,
// that tab carries the mark and says the refusal as its tooltip; back on the page the field shows
// what it held, marked, until it takes an entry.
TEST(EntryLeave, ARefusalHiddenByAPageChangeStaysToldAtItsTab)
{
    widgetsApp();
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        QDialog dlg;
        auto* tabs = new QTabWidget(&dlg);
        auto* first = new QWidget;
        auto* second = new QWidget;
        QWidget* field = kind.make(dlg);
        (new QVBoxLayout(first))->addWidget(field);
        (new QVBoxLayout(second))->addWidget(new QLineEdit);
        tabs->addTab(first, QStringLiteral("Temperature"));
        tabs->addTab(second, QStringLiteral("Speed"));
        (new QVBoxLayout(&dlg))->addWidget(tabs);
        showActive(dlg);
        QTabBar* bar = tabs->tabBar();
        const auto clickTab = [&](int index) {
            QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              bar->mapTo(&dlg, bar->tabRect(index).center()));
            QCoreApplication::processEvents();
        };
        QLineEdit* edit = kind.edit(field);
        typeOver(field, edit, "999");
        clickTab(1);
        ASSERT_EQ(tabs->currentIndex(), 1);
        ASSERT_FALSE(field->isVisible());
        EXPECT_FALSE(notedRefusal(field).isEmpty());
        EXPECT_EQ(edit->text(), QStringLiteral("40"));
        expectBalloonFor(field);
        if (const FieldBalloon* balloon = FieldBalloon::shown()) {
            const QRect tab(bar->mapToGlobal(bar->tabRect(0).topLeft()), bar->tabRect(0).size());
            EXPECT_EQ(balloon->target(), tab) << "at the tab of the field's page";
        }
        EXPECT_TRUE(drawnMarked(bar, bar->tabRect(0))) << "the tab of the field's page marked";
        EXPECT_FALSE(drawnMarked(bar, bar->tabRect(1)));
        EXPECT_EQ(tipAt(bar, bar->tabRect(0).center()), FieldNote::of(field)->told());

        clickTab(0);
        ASSERT_TRUE(field->isVisible());
        EXPECT_EQ(edit->text(), QStringLiteral("40"));
        EXPECT_TRUE(drawnMarked(field, field->rect())) << "the field keeps its mark";
        typeOver(field, edit, "50");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(notedRefusal(field), QString());
        EXPECT_FALSE(drawnMarked(bar, bar->tabRect(0))) << "the mark goes with the entry taken";
    }
}

namespace {

// A part of a window that can hide a field, and what the user sees in its place then.
struct Hiding
{
    std::function<void()> hide, show;
    // What stands for the field while it is hidden, and where in it once shown; the field
    // itself where only scrolling hides it.
    QWidget* standIn = nullptr;
    std::function<QRect()> spot;
};

struct Container
{
    const char* name;
    // Puts `field` into such a part of `dlg`.
    std::function<Hiding(QDialog& dlg, QWidget* field)> make;
    // Whether what stands for the field carries its mark.
    bool marks;
};

const Container kContainers[] = {
    {"page of tabs",
     [](QDialog& dlg, QWidget* field) {
         auto* tabs = new QTabWidget;
         auto* page = new QWidget;
         (new QVBoxLayout(page))->addWidget(field);
         tabs->addTab(page, QStringLiteral("Temperature"));
         tabs->addTab(new QLineEdit, QStringLiteral("Speed"));
         dlg.layout()->addWidget(tabs);
         QTabBar* bar = tabs->tabBar();
         return Hiding{[tabs] { tabs->setCurrentIndex(1); }, [tabs] { tabs->setCurrentIndex(0); }, bar,
                       [bar] { return bar->tabRect(0); }};
     },
     true},
    {"folded panel",
     [](QDialog& dlg, QWidget* field) {
         auto* button = new QPushButton(QStringLiteral("More Options >>"));
         button->setCheckable(true);
         button->setChecked(true);
         auto* panel = new QWidget;
         (new QVBoxLayout(panel))->addWidget(field);
         QObject::connect(button, &QPushButton::toggled, panel, &QWidget::setVisible);
         FoldMarks::watch(button, panel);
         dlg.layout()->addWidget(button);
         dlg.layout()->addWidget(panel);
         return Hiding{[button] { button->click(); }, [button] { button->click(); }, button,
                       [button] { return button->rect(); }};
     },
     true},
    {"scroll area",
     [](QDialog& dlg, QWidget* field) {
         auto* page = new QWidget;
         auto* column = new QVBoxLayout(page);
         column->addWidget(field);
         column->addSpacing(2000);
         auto* area = new QScrollArea;
         area->setWidget(page);
         area->setFixedHeight(150);
         dlg.layout()->addWidget(area);
         QScrollBar* bar = area->verticalScrollBar();
         return Hiding{[bar] { bar->setValue(bar->maximum()); }, [bar] { bar->setValue(0); }, field,
                       [field] { return field->rect(); }};
     },
     false},
};

} // namespace

// 999 typed and refused, then the field hidden by a part of its window: a page not shown, a
// folded panel, a scroll area scrolled away. What stands for the field (the tab, the fold's
// button) carries its mark and tells the refusal as its tooltip; an action that reads the field
// acts on nothing and tells the refusal again where the user sees it, the field scrolled into
// sight where it can be. With the field in sight, the action acts.
TEST(EntryLeave, ARefusalOutOfSightIsToldWhereTheUserSeesIt)
{
    widgetsApp();
    for (const Container& container : kContainers) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(std::string(container.name) + ", " + kind.name);
            QDialog dlg;
            new QVBoxLayout(&dlg);
            QWidget* field = kind.make(dlg);
            Hiding hiding = container.make(dlg, field);
            showActive(dlg);
            QLineEdit* edit = kind.edit(field);
            typeOver(field, edit, "999");
            QTest::keyClick(edit, Qt::Key_Return);
            const QString told = FieldNote::of(field)->told();
            ASSERT_TRUE(told.contains(QStringLiteral("999"))) << told.toStdString();
            EXPECT_FALSE(FieldNote::refusedOutOfSight(&dlg)) << "in sight";

            hiding.hide();
            QCoreApplication::processEvents();
            const QRect spot = hiding.spot();
            if (container.marks) {
                ASSERT_FALSE(field->isVisible());
                EXPECT_TRUE(drawnMarked(hiding.standIn, spot)) << "marked in the field's place";
                EXPECT_EQ(tipAt(hiding.standIn, spot.center()), told);
            }
            EXPECT_TRUE(FieldNote::refusedOutOfSight(&dlg)) << "the action acts on nothing";
            const FieldBalloon* balloon = FieldBalloon::shown();
            EXPECT_TRUE(balloon && balloon->field() == field && told.contains(balloon->text()));
            if (balloon) {
                EXPECT_EQ(balloon->target(), QRect(hiding.standIn->mapToGlobal(spot.topLeft()), spot.size()))
                    << "told again where the user sees it";
            }
            EXPECT_EQ(edit->text(), QStringLiteral("40"));

            hiding.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(field->isVisible());
            EXPECT_FALSE(FieldNote::refusedOutOfSight(&dlg)) << "back in sight, the action acts";
            EXPECT_TRUE(drawnMarked(field, field->rect())) << "the field keeps its mark";
        }
    }
}

// 250 typed in a field of one window, beyond its 100, and left there for another window: Ctrl+S
// there takes the entry of the field that has the keyboard in that window, if any, and leaves the
// entry of the other window as it is, neither taken nor refused.
TEST(EntryLeave, AShortcutTakesOnlyTheEntryOfTheFieldWithTheKeyboardInItsWindow)
{
    widgetsApp();
    const struct
    {
        const char* name;
        const char* typed; // in the number field of the shortcut's window; null: the keyboard elsewhere
    } rows[] = {{"the keyboard in a plain field", nullptr}, {"an entry in the window's number field", "50"}};
    for (const Kind& kind : kKinds) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(kind.name) + ", " + row.name);
            QDialog other;
            QWidget* left = kind.make(other);
            (new QVBoxLayout(&other))->addWidget(left);
            showActive(other);
            typeOver(left, kind.edit(left), "250");

            QDialog window;
            auto* layout = new QVBoxLayout(&window);
            // The plain field first, which has the keyboard as the window opens.
            auto* plain = new QLineEdit(&window);
            QWidget* field = kind.make(window);
            layout->addWidget(plain);
            layout->addWidget(field);
            QString read;
            auto* save = new QAction(&window);
            save->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_S));
            window.addAction(save);
            QObject::connect(save, &QAction::triggered, [&] { read = kind.edit(field)->text(); });
            showActive(window);
            if (row.typed)
                typeOver(field, kind.edit(field), row.typed);
            else
                plain->setFocus(Qt::MouseFocusReason);
            pressCtrlS(window);
            EXPECT_EQ(read, QString::fromLatin1(row.typed ? row.typed : "40")) << "the shortcut acted";
            EXPECT_EQ(kind.edit(left)->text(), QStringLiteral("250")) << "the other window's entry untouched";
            EXPECT_EQ(notedRefusal(left), QString());
            EXPECT_EQ(FieldBalloon::shown(), nullptr);
        }
    }
}

// 230 typed and applied, then the limit lowered to 220: the entry an action took is the field's
// value, and Ctrl+S with the keyboard still in the field takes nothing again, refuses nothing.
TEST(EntryLeave, AShortcutLeavesAnAppliedEntryAlone)
{
    widgetsApp();
    QDialog dlg;
    auto* edit = new QLineEdit(QStringLiteral("200"), &dlg);
    auto* validator = new IntValidator(0, 300, edit);
    edit->setValidator(validator);
    validator->watch(edit);
    auto* apply = new QPushButton(QStringLiteral("Apply"), &dlg);
    apply->setFocusPolicy(Qt::NoFocus);
    QObject::connect(apply, &QPushButton::clicked, [edit] { EntryRefusal::hold(edit); });
    bool saved = false;
    auto* save = new QAction(&dlg);
    save->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_S));
    dlg.addAction(save);
    QObject::connect(save, &QAction::triggered, [&saved] { saved = true; });
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(edit);
    layout->addWidget(apply);
    showActive(dlg);
    typeOver(edit, edit, "230");
    clickThroughWindow(apply, Qt::LeftButton);
    ASSERT_FALSE(EntryRefusal::pending(edit)) << "applied";
    validator->setTop(220);
    pressCtrlS(dlg);
    EXPECT_TRUE(saved);
    EXPECT_EQ(notedRefusal(edit), QString());
    EXPECT_EQ(edit->text(), QStringLiteral("230"));
}
