/*
 * Checks which picture three kinds of image button show as the pointer moves, presses and releases
 * over them and as they are enabled or checked, and which signals grouped expand buttons emit.
 * Script tables list steps with the colour expected after each; a Stage plays them on a button in
 * a real window, and the button's state carries over from step to step. The ExpandCycle tests use
 * no Stage: they click two grouped buttons directly and compare a log of signals, which takeLog()
 * empties between checks.
 */
#include "WidgetsTestApp.h"

#include "widgets/ExpandBtnGrp.h"
#include "widgets/ImgExpandBtn.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/ImgRdoBtn.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Each look has a colour of its own, so the painted colour tells which one is shown.
const QColor kNormal(200, 0, 0);
const QColor kPress(0, 200, 0);
const QColor kHover(0, 0, 200);
const QColor kExpand(200, 200, 0);
const QColor kDisable(100, 100, 100);

struct Looks
{
    // Declared first because the members are initialised in order and the pictures below are
    // written into this folder.
    QTemporaryDir dir;
    QString normal = colourImage(dir, kNormal);
    QString press = colourImage(dir, kPress);
    QString hover = colourImage(dir, kHover);
    QString expand = colourImage(dir, kExpand);
    QString disable = colourImage(dir, kDisable);
};

const Looks& looks()
{
    widgetsApp(); // pictures need the application
    // Built once, at the first call, and shared from then on, so the picture files stay until the
    // program ends.
    static const Looks l;
    return l;
}

// grab() renders the widget into a picture, so this also works for a button whose window has not
// been shown, as in the ExpandCycle tests.
QColor shown(QWidget& w) { return w.grab().toImage().pixelColor(w.width() / 2, w.height() / 2); }

enum Act
{
    Move,
    Press,
    Release,
    Disable,
    Enable,
    Check,
    Uncheck
};

// In: the middle of the hit area; Edge: inside the button near its right edge (outside the
// hit square of an expand button); Out: beside the button.
enum Where
{
    In,
    Edge,
    Out
};

struct Step
{
    Act act;
    // Used by the pointer steps; Disable, Enable, Check and Uncheck ignore it.
    Where where;
    QColor expected;
};

struct Script
{
    const char* name;
    bool disableImage;
    std::vector<Step> steps;
    int clicks;
    // Compared by the expand button test alone; the scripts of the other buttons leave it at its
    // default.
    bool expanded = false;
};

// A button in a window of its own, driven through the window as the window system would,
// so that the toolkit itself derives enter and leave from the pointer's moves. Scripts move
// the pointer before pressing, as a press elsewhere would first bring a move of its own.
template <class Btn>
class Stage : WithApp
{
public:
    static constexpr QPoint kOrigin{40, 40};

    explicit Stage(Btn* btn) : m_btn(btn)
    {
        // The window becomes the button's owner and deletes it when the stage ends.
        m_btn->setParent(&m_host);
        m_btn->move(kOrigin);
        m_host.setAttribute(Qt::WA_ShowWithoutActivating);
        m_host.setGeometry(0, 0, 200, 160);
        m_host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        QObject::connect(m_btn, &QAbstractButton::clicked, [this] { ++m_clicks; });
        // The toolkit drops a move to where the pointer already is, and the window of the
        // previous stage stood at the same place; two moves make this window the one the
        // pointer was last seen in.
        QTest::mouseMove(window(), QPoint(1, 1));
        QTest::mouseMove(window(), point(Out));
    }

    QWindow* window() { return m_host.windowHandle(); }
    Btn* btn() { return m_btn; }
    int clicks() const { return m_clicks; }

    // Points are in window coordinates. An expand button of 84 by 72 with a hit width of 72 gives
    // In (76, 76) and Edge (121, 76), past the hit square, which ends at x = 112. A button of 48
    // by 40 with a hit width of 48 gives (64, 60) and (85, 60), both inside its hit area.
    QPoint point(Where where) const
    {
        switch (where) {
        case In:
            return kOrigin + QPoint(m_hitWidth / 2, m_btn->height() / 2);
        case Edge:
            return kOrigin + QPoint(m_btn->width() - 3, m_btn->height() / 2);
        case Out:
            break;
        }
        return QPoint(5, 5);
    }

    void setHitWidth(int w) { m_hitWidth = w; }

    void apply(const Step& step)
    {
        switch (step.act) {
        case Move:
            QTest::mouseMove(window(), point(step.where));
            break;
        case Press:
            QTest::mousePress(window(), Qt::LeftButton, {}, point(step.where));
            break;
        case Release:
            QTest::mouseRelease(window(), Qt::LeftButton, {}, point(step.where));
            break;
        case Disable:
            m_btn->setEnabled(false);
            break;
        case Enable:
            m_btn->setEnabled(true);
            break;
        case Check:
            m_btn->setChecked(true);
            break;
        case Uncheck:
            m_btn->setChecked(false);
            break;
        }
    }

    void run(const Script& script)
    {
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            apply(script.steps[i]);
            // A mismatch is recorded and the script goes on, so one wrong look can make later
            // steps fail too; the first failing step is the one to look at.
            EXPECT_EQ(shown(*m_btn), script.steps[i].expected) << script.name << ", step " << i;
        }
        EXPECT_EQ(m_clicks, script.clicks) << script.name;
    }

private:
    // A widget cannot be made before the application exists. WithApp is a base, not a member, so
    // it is constructed ahead of this window.
    QWidget m_host;
    Btn* m_btn;
    int m_hitWidth = 0;
    int m_clicks = 0;
};

// Runs each script on a fresh button of a class made from four looks.
template <class Btn>
void runScripts(const std::vector<Script>& scripts)
{
    for (const Script& script : scripts) {
        const Looks& l = looks();
        Stage<Btn> stage(new Btn(48, 40, l.normal, l.press, l.hover, script.disableImage ? l.disable : QString()));
        stage.setHitWidth(48);
        stage.run(script);
    }
}

} // namespace

// The pressed look goes as soon as the pointer leaves with the mouse button held, and a release
// outside counts as no click. In the "disabled" script the pointer has left again before Enable,
// hence the normal look and not the hover one.
TEST(ImgPushBtn, LooksFollowPointerPressAndEnabledState)
{
    const std::vector<Script> scripts{
        {"hover", true, {{Move, In, kHover}, {Move, Out, kNormal}}, 0},
        {"click", true, {{Move, In, kHover}, {Press, In, kPress}, {Release, In, kHover}}, 1},
        {"drag out and release outside",
         true,
         {{Move, In, kHover}, {Press, In, kPress}, {Move, Out, kNormal}, {Release, Out, kNormal}},
         0},
        {"disabled", true,
         {{Disable, In, kDisable}, {Move, In, kDisable}, {Move, Out, kDisable}, {Enable, In, kNormal}}, 0},
        {"disabled without its own look", false, {{Disable, In, kNormal}, {Enable, In, kNormal}}, 0},
    };
    runScripts<ImgPushBtn>(scripts);
}

TEST(ImgPushBtn, ResetImageKeepsTheShownRoleAndUnloadableImagesDrawNothing)
{
    const Looks& l = looks();
    Stage<ImgPushBtn> stage(new ImgPushBtn(48, 40, l.normal, l.press, l.hover, l.disable));
    stage.btn()->setEnabled(false);
    // The known pictures change roles: the fourth one, for the disabled state, is now the kExpand
    // picture. Seeing that colour proves both that the new set is in use and that the button still
    // shows its disabled role.
    stage.btn()->resetImage(l.hover, l.normal, l.press, l.expand);
    EXPECT_EQ(shown(*stage.btn()), kExpand);

    // A missing picture leaves the button transparent: the window shows through.
    stage.btn()->resetImage(l.dir.filePath("missing.png"), QString(), QString(), QString());
    stage.btn()->setEnabled(true);
    QWidget* host = stage.btn()->parentWidget();
    // The button starts at (40, 40), so (2, 2) is bare window.
    const QColor background = host->grab().toImage().pixelColor(2, 2);
    // No hit width is set on this stage, so In is (40, 60), a point in the button's leftmost
    // column.
    EXPECT_EQ(host->grab().toImage().pixelColor(stage.point(In)), background);
}

// The pressed look stands for the checked state here, not for a held mouse button: Press keeps the
// hover look, and Release, which checks the button, brings the pressed one. Once checked, the
// button no longer reacts to the pointer. Enabling it again shows the normal look, even with the
// pointer over it.
TEST(ImgRdoBtn, CheckedButtonKeepsItsPressedLook)
{
    const std::vector<Script> scripts{
        {"hover", true, {{Move, In, kHover}, {Move, Out, kNormal}}, 0},
        {"click checks; pointer over a checked button",
         true,
         {{Move, In, kHover}, {Press, In, kHover}, {Release, In, kPress}, {Move, Out, kPress}, {Move, In, kPress}},
         1},
        {"the whole button reacts", true, {{Move, Edge, kHover}, {Press, Edge, kHover}, {Release, Edge, kPress}}, 1},
        {"uncheck", true, {{Check, In, kPress}, {Uncheck, In, kNormal}}, 0},
        {"enabling a checked button shows the normal look",
         true,
         {{Check, In, kPress}, {Disable, In, kDisable}, {Move, In, kDisable}, {Enable, In, kNormal}},
         0},
        {"disabled without its own look", false, {{Disable, In, kNormal}}, 0},
    };
    runScripts<ImgRdoBtn>(scripts);
}

// Over the hit square an unchecked button shows the hover look and a checked one the expand look;
// elsewhere they show the normal and the pressed look. In the two-click script the first release
// checks the button, which shows the pressed look until the pointer moves out and in again; the
// second release expands it, and the expand look then stays even with the pointer outside.
// Enabling a button that is already enabled changes nothing, but Disable followed by Enable leaves
// a checked button with the normal look.
TEST(ImgExpandBtn, LooksFollowHitSquareAndCheckedState)
{
    const std::vector<Script> scripts{
        {"hover, unchecked",
         true,
         {{Move, In, kHover}, {Move, Edge, kNormal}, {Move, In, kHover}, {Move, Out, kNormal}},
         0},
        {"hover, checked",
         true,
         {{Check, In, kPress}, {Move, In, kExpand}, {Move, Edge, kPress}, {Move, In, kExpand}, {Move, Out, kPress}},
         0},
        {"click outside the hit square", true, {{Move, Edge, kNormal}, {Press, Edge, kNormal}, {Release, Edge, kNormal}}, 0},
        {"drag out and release outside",
         true,
         {{Move, In, kHover}, {Press, In, kHover}, {Move, Out, kNormal}, {Release, Out, kNormal}},
         0},
        {"an expanded button keeps its look",
         true,
         {{Move, In, kHover},
          {Press, In, kHover},
          {Release, In, kPress},
          {Move, Edge, kPress},
          {Move, In, kExpand},
          {Press, In, kExpand},
          {Release, In, kExpand},
          {Move, Edge, kExpand},
          {Move, Out, kExpand}},
         2,
         true},
        {"enabled state", true,
         {{Check, In, kPress}, {Enable, In, kPress}, {Disable, In, kDisable}, {Enable, In, kNormal}}, 0},
        {"disabled without its own look", false, {{Disable, In, kNormal}}, 0},
    };
    for (const Script& script : scripts) {
        const Looks& l = looks();
        Stage<ImgExpandBtn> stage(new ImgExpandBtn(84, 72, 72, 72, l.normal, l.press, l.hover, l.expand,
                                                   script.disableImage ? l.disable : QString()));
        stage.setHitWidth(72);
        ExpandBtnGrp group; // as on the tool bar: a click does not uncheck the checked button
        group.addButton(stage.btn());
        stage.run(script);
        // Colour alone cannot tell this: a checked button under the pointer shows kExpand without
        // being expanded.
        EXPECT_EQ(stage.btn()->isExpanded(), script.expanded) << script.name;
    }
}

namespace {

// Two grouped expand buttons and the signals they emit, in order.
class ExpandCycle : public ::testing::Test, WithApp
{
protected:
    void SetUp() override
    {
        // The loop variable refers to the array slot itself, so assigning to it fills m_btns, and
        // the comparison with m_btns[0] below tells the first button from the second.
        for (ImgExpandBtn*& b : m_btns) {
            const Looks& l = looks();
            b = new ImgExpandBtn(84, 72, 72, 72, l.normal, l.press, l.hover, l.expand, l.disable);
            b->setParent(&m_host);
            m_group.addButton(b);
            const QString name = b == m_btns[0] ? QStringLiteral("A") : QStringLiteral("B");
            // arg() writes the bool as a number, hence "A expanded(1)" in the expected logs.
            QObject::connect(b, &ImgExpandBtn::expanded,
                             [this, name](bool e) { m_log << QStringLiteral("%1 expanded(%2)").arg(name).arg(e); });
            QObject::connect(b, &ImgExpandBtn::readyed,
                             [this, name](bool r) { m_log << QStringLiteral("%1 readyed(%2)").arg(name).arg(r); });
        }
        m_btns[1]->move(90, 0);
    }

    // (36, 36) is the middle of the 72 by 72 hit square. The click goes straight to the button,
    // with no pointer move before it, so no hover look comes into play.
    void click(ImgExpandBtn* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(36, 36)); }

    QStringList takeLog() { return std::exchange(m_log, QStringList()); }

    QWidget m_host;
    ExpandBtnGrp m_group;
    ImgExpandBtn* m_btns[2] = {};
    QStringList m_log;
};

} // namespace

// One button goes through three clicks: the first checks it and makes it ready without a signal,
// the second expands it, the third collapses it but leaves it checked.
TEST_F(ExpandCycle, SelectExpandCollapse)
{
    ImgExpandBtn* a = m_btns[0];
    click(a);
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(a->isReadyed());
    EXPECT_EQ(takeLog(), QStringList());
    EXPECT_EQ(shown(*a), kPress);

    click(a);
    EXPECT_EQ(takeLog(), (QStringList{"A expanded(1)", "A readyed(1)"}));
    EXPECT_TRUE(a->isExpanded());
    // B was not clicked: expanding A makes the other button of the group ready as well, and
    // collapsing A takes that back.
    EXPECT_TRUE(m_btns[1]->isReadyed());
    EXPECT_EQ(shown(*a), kExpand);

    click(a);
    EXPECT_EQ(takeLog(), (QStringList{"A expanded(0)", "A readyed(0)"}));
    EXPECT_FALSE(a->isExpanded());
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(m_btns[1]->isReadyed());
    // The expanded look stays until the pop-up's owner has closed the pop-up.
    EXPECT_EQ(shown(*a), kExpand);
    a->updateExpandPix();
    EXPECT_EQ(shown(*a), kPress);
}

// A needs two clicks to expand, but B, made ready by A's expansion, expands at its first. A
// reports expanded(0) without a readyed(0), because it stays ready while the expansion only moves
// on.
TEST_F(ExpandCycle, ClickOnAnotherButtonMovesTheExpansion)
{
    ImgExpandBtn* a = m_btns[0];
    ImgExpandBtn* b = m_btns[1];
    click(a);
    click(a);
    takeLog();
    click(b);
    EXPECT_EQ(takeLog(), (QStringList{"A expanded(0)", "B expanded(1)", "B readyed(1)"}));
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(a->isExpanded());
    EXPECT_TRUE(a->isReadyed());
    EXPECT_TRUE(b->isExpanded());
    EXPECT_EQ(shown(*a), kNormal);
    EXPECT_EQ(shown(*b), kExpand);
}

TEST_F(ExpandCycle, SetExpandedEmitsReadyedOnlyAndOnlyOnChange)
{
    ImgExpandBtn* a = m_btns[0];
    a->setExpanded(true);
    EXPECT_EQ(takeLog(), QStringList{"A readyed(1)"});
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(m_btns[1]->isReadyed());
    EXPECT_EQ(shown(*a), kExpand);
    a->setExpanded(true);
    EXPECT_EQ(takeLog(), QStringList());
    a->setExpanded(false);
    EXPECT_EQ(takeLog(), QStringList{"A readyed(0)"});
    // Unlike a collapse by click, setExpanded(false) restores the pressed look at once, without a
    // call to updateExpandPix().
    EXPECT_EQ(shown(*a), kPress);
}

TEST_F(ExpandCycle, GroupMembershipDecidesWhoIsMadeReady)
{
    auto* c = new ImgExpandBtn(84, 72, 72, 72, QString(), QString(), QString(), QString(), QString());
    c->setParent(&m_host);
    c->setReadyed(true);
    m_group.addButton(c, 7);
    EXPECT_FALSE(c->isReadyed()); // taken from its checked state
    EXPECT_EQ(m_group.id(c), 7);

    // Outside the group, the first button's expansion no longer makes the others ready.
    m_group.removeButton(m_btns[0]);
    m_btns[0]->setExpanded(true);
    EXPECT_FALSE(m_btns[1]->isReadyed());
    EXPECT_FALSE(c->isReadyed());
    m_btns[1]->setExpanded(true);
    EXPECT_TRUE(c->isReadyed());
    // For the same reason, expanding the second button does not collapse the first.
    EXPECT_TRUE(m_btns[0]->isExpanded());
}
