// A slice after a refused entry writes the value the field last took: the travel speed typed
// as a German thousand ("1.000", beyond 200 mm/s) is told as it is entered, and the printer
// file carries the speed taken before it, never a bound in its place. An entry refused as a
// page change hides its field keeps OK from slicing until the user has it in sight.
#include "SliceTestSupport.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "settings/CustomPrefMgr.h"
#include "widgets/ClampSpin.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>

#include <functional>

namespace {

const int kKivII = 6;
const QString kProfile = QStringLiteral("refused entry test");

class RefusedEntrySliceTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        CfgSlice& cfg = config()->m_slice;
        cfg.printAfterSlice = cfg.previewAfterSlice = false;
        uiState()->setMachineId(kKivII, nullptr);
        ASSERT_TRUE(CustomPrefMgr::saveNewPref(kKivII, 0.4f, kProfile, SlicePrefExpert()));
        config()->m_sliceExpert.machines[kKivII].prefName = kProfile;
        config()->expertMode = true;
    }
    void TearDown() override
    {
        SliceTest::TearDown();
        config()->expertMode = false;
        config()->m_sliceExpert = m_expert;
        CustomPrefMgr::removePref(kKivII, 0.4f, kProfile);
    }
    static ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

    StoredSlicing m_stored;
    CfgSliceExpert m_expert = config()->m_sliceExpert;
};

// Types `typed` into the field and leaves it as Tab does (Return would press Slice as well);
// the refusal noted beside it, and any box (none should open).
QStringList typeAndConfirm(ClampSpin* field, const QString& typed)
{
    QStringList told;
    ModalAnswer answer(ModalAnswer::everyBox(told));
    field->findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &left);
    QCoreApplication::processEvents();
    return toldFor(field, told);
}

// A click as the window system sends it, on the middle of `rect` of `w`.
void clickOn(QWidget* w, const QRect& rect)
{
    QWidget* window = w->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      w->mapTo(window, rect.center()));
    QCoreApplication::processEvents();
}

void clickOn(QWidget* w) { clickOn(w, w->rect()); }

// The page of `tabs` that holds `field`.
int pageOf(QTabWidget& tabs, const QWidget* field)
{
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.widget(i)->isAncestorOf(field))
            return i;
    return -1;
}

// 999 typed in `field`, shown on `page` of `bar`, then another tab clicked: the page change
// refuses the entry.
void typeAndLeaveThePage(QWidget* dlg, ClampSpin* field, QTabBar* bar, int page)
{
    QLineEdit* edit = field->findChild<QLineEdit*>();
    clickOn(edit);
    edit->selectAll();
    for (const char c : {'9', '9', '9'})
        QTest::keyClick(dlg->windowHandle(), c);
    clickOn(bar, bar->tabRect(page == 0 ? 1 : 0));
}

// Notes in `opened` and closes every window but `dlg` that shows; none counts as the answer,
// so that a second one is closed too.
std::function<bool(QWidget*)> closeNoting(QStringList& opened, QWidget* dlg)
{
    return [&opened, dlg](QWidget* m) {
        if (m != dlg && m->isVisible()) {
            opened << QString::fromLatin1(m->metaObject()->className());
            m->close();
        }
        return false;
    };
}

} // namespace

TEST_F(RefusedEntrySliceTest, TheFileCarriesTheTravelSpeedLastTaken)
{
    LocaleScope german(QLocale::German);
    load(cube(QStringLiteral("cube.stl")));
    const QString out = path(QStringLiteral("refused.gx"));
    QStringList firstTold, refusedTold;
    Answers answers({[&](QWidget* w) {
                         auto* d = qobject_cast<SliceDlgExpert*>(w);
                         if (!d)
                             return false;
                         ClampSpin* speed = d->tab().spin(SliceExpertTab::TravelSpeed);
                         firstTold = typeAndConfirm(speed, QStringLiteral("120"));
                         refusedTold = typeAndConfirm(speed, QStringLiteral("1.000"));
                         return pressOnSliceDialog(true)(w);
                     },
                     chooseFile(out)});
    TaskLog log;
    execSliceDialog(true, nullptr);
    EXPECT_TRUE(answers.done()) << answers.count();
    ASSERT_TRUE(log.waitStops(1));
    ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
    EXPECT_EQ(firstTold, QStringList());
    ASSERT_EQ(refusedTold.size(), 1);
    EXPECT_TRUE(refusedTold[0].startsWith(QStringLiteral("1000mm/s is above the limit of 200mm/s.")))
        << refusedTold[0].toStdString();
    const QByteArray file = bytesOf(out);
    EXPECT_TRUE(file.contains(";travel_speed:120")) << "the speed last taken";
    EXPECT_FALSE(file.contains(";travel_speed:200")) << "never the bound";
}

// 999 typed in Extruder, then another tab clicked, in the basic dialog (More Options) and the
// expert one: the tab of Extruder's page is marked and the balloon points at it; OK clicked on
// the other page slices nothing and tells the refusal again at the tab. Back on the page the
// field shows the temperature it held, marked, and OK acts.
TEST_F(RefusedEntrySliceTest, OkOnAnotherPageThanARefusedEntrySlicesNothing)
{
    load(cube(QStringLiteral("cube.stl")));
    const struct
    {
        const char* name;
        bool expert;
    } rows[] = {{"basic", false}, {"expert", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList opened; // the windows OK opened
        const auto step = [&](QWidget* w) {
            auto* dlg = qobject_cast<ConfigDlg*>(w);
            if (!dlg)
                return false;
            QApplication::setActiveWindow(dlg);
            QTabWidget* tabs = nullptr;
            ClampSpin* field = nullptr;
            QPushButton* ok = nullptr;
            QPushButton* cancel = nullptr;
            if (auto* basic = qobject_cast<SliceDlg*>(dlg)) {
                clickOn(&basic->cfgWgt().moreBtn());
                tabs = &basic->cfgWgt().moreTab();
                field = &basic->cfgWgt().moreTab().spin(SliceMoreTab::RightTemp);
                ok = &basic->okBtn();
                cancel = &basic->cancelBtn();
            } else {
                auto* expert = static_cast<SliceDlgExpert*>(dlg);
                tabs = &expert->tab();
                field = expert->tab().spin(SliceExpertTab::RightTemp);
                ok = &expert->okBtn();
                cancel = &expert->cancelBtn();
            }
            QTabBar* bar = tabs->tabBar();
            const int page = pageOf(*tabs, field);
            clickOn(bar, bar->tabRect(page));
            EXPECT_TRUE(field->isVisible());
            const double held = field->value();
            typeAndLeaveThePage(dlg, field, bar, page);
            EXPECT_FALSE(field->isVisible());
            EXPECT_FALSE(notedRefusal(field).isEmpty());
            const QRect tab(bar->mapToGlobal(bar->tabRect(page).topLeft()), bar->tabRect(page).size());
            EXPECT_TRUE(drawnMarked(bar, bar->tabRect(page))) << "the tab of Extruder's page marked";

            ModalAnswer record(closeNoting(opened, dlg));
            clickOn(ok);
            EXPECT_EQ(opened, QStringList()) << "OK slices nothing";
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_TRUE(FieldBalloon::shown() && FieldBalloon::shown()->target() == tab)
                << "the refusal told again at the tab";

            clickOn(bar, bar->tabRect(page));
            EXPECT_DOUBLE_EQ(field->value(), held);
            EXPECT_TRUE(drawnMarked(field, field->rect())) << "the field keeps its mark";
            clickOn(ok);
            EXPECT_FALSE(opened.isEmpty()) << "OK acts with the field in sight";
            clickOn(cancel);
            return true;
        };
        Answers answers({step});
        execSliceDialog(row.expert, nullptr);
        EXPECT_TRUE(answers.done());
    }
}

// 999 typed in Extruder under More Options, another tab clicked, then More Options folded: the
// button carries the mark, and its tooltip tells the refusal; OK slices nothing and tells the
// refusal again at the button. Unfolded, the tab of Extruder's page carries the mark; on the page
// the field shows the temperature it held, and OK acts.
TEST_F(RefusedEntrySliceTest, OkWithARefusedEntryFoldedAwaySlicesNothing)
{
    load(cube(QStringLiteral("cube.stl")));
    QStringList opened; // the windows OK opened
    const auto step = [&](QWidget* w) {
        auto* dlg = qobject_cast<SliceDlg*>(w);
        if (!dlg)
            return false;
        QApplication::setActiveWindow(dlg);
        QPushButton& more = dlg->cfgWgt().moreBtn();
        SliceMoreTab& tabs = dlg->cfgWgt().moreTab();
        ClampSpin* field = &tabs.spin(SliceMoreTab::RightTemp);
        clickOn(&more);
        QTabBar* bar = tabs.tabBar();
        const int page = pageOf(tabs, field);
        clickOn(bar, bar->tabRect(page));
        const double held = field->value();
        typeAndLeaveThePage(dlg, field, bar, page);
        const QString refused = FieldNote::of(field)->told();
        EXPECT_TRUE(refused.contains(QStringLiteral("999"))) << refused.toStdString();
        EXPECT_FALSE(drawnMarked(&more, more.rect())) << "unfolded, the tab stands for the field";

        clickOn(&more);
        EXPECT_FALSE(tabs.isVisible());
        EXPECT_TRUE(drawnMarked(&more, more.rect())) << "More Options marked";
        EXPECT_EQ(tipAt(&more, more.rect().center()), refused);

        ModalAnswer record(closeNoting(opened, dlg));
        clickOn(&dlg->okBtn());
        EXPECT_EQ(opened, QStringList()) << "OK slices nothing";
        EXPECT_TRUE(dlg->isVisible());
        const FieldBalloon* balloon = FieldBalloon::shown();
        EXPECT_TRUE(balloon && balloon->target() == onScreen(&more) && refused.contains(balloon->text()))
            << "the refusal told again at the button";

        clickOn(&more);
        EXPECT_FALSE(drawnMarked(&more, more.rect())) << "unfolded";
        EXPECT_TRUE(drawnMarked(bar, bar->tabRect(page))) << "the tab of Extruder's page marked";
        clickOn(bar, bar->tabRect(page));
        EXPECT_DOUBLE_EQ(field->value(), held);
        EXPECT_TRUE(drawnMarked(field, field->rect())) << "the field keeps its mark";
        clickOn(&dlg->okBtn());
        EXPECT_FALSE(opened.isEmpty()) << "OK acts with the field in sight";
        clickOn(&dlg->cancelBtn());
        return true;
    };
    Answers answers({step});
    execSliceDialog(false, nullptr);
    EXPECT_TRUE(answers.done());
}
