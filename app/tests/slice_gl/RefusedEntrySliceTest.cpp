// A slice after a refused entry writes the value the field last took: the travel speed typed
// as a German thousand ("1.000", beyond 200 mm/s) is told as it is entered, and the printer
// file carries the speed taken before it, never a bound in its place.
#include "SliceTestSupport.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "settings/CustomPrefMgr.h"
#include "widgets/ClampSpin.h"

#include <QApplication>
#include <QLineEdit>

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
