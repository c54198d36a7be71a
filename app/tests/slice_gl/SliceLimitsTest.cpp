// Heights the slicing backend refuses are refused by both slicing dialogs on OK, with a box
// that names the field, before an output file is asked for; the heights it takes go on.
#include "SliceTestSupport.h"
#include "../LocaleScope.h"

#include "settings/CustomPrefMgr.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgExpert.h"

#include <QFileDialog>

#include <functional>

namespace
{

const int kPla = 1;
const QString kFileDialog = QStringLiteral("file dialog");

QString mm(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

// The box: the field and its height, the path width, and that the slice will not start, and why.
QString refusal(int field, double height, double width)
{
    return TextMgr::getAppendColon(TextId{field}) + QLatin1Char(' ') + mm(height) + QLatin1Char('\n') +
           TextMgr::getAppendColon(TextId{365}) + QLatin1Char(' ') + mm(width) + QStringLiteral("\n\n") +
           text(759);
}

// What OK led to: the text of a message box, or the class of the window that came instead.
struct Outcome
{
    QString shown;
    bool stillOpen = false;
};

// Sets the fields on the shown dialog and presses OK; whatever comes next is recorded and
// closed (a file dialog is cancelled); then the dialog, still open, is cancelled.
template <class Dlg>
std::vector<ModalAnswer::Action> pressOk(std::function<void(Dlg&)> fill, Outcome& outcome)
{
    return {[fill](QWidget* w)
            {
                auto* d = qobject_cast<Dlg*>(w);
                if (!d)
                    return false;
                fill(*d);
                d->okBtn().click();
                return true;
            },
            [&outcome](QWidget* w)
            {
                if (qobject_cast<Dlg*>(w))
                    return false;
                if (auto* box = qobject_cast<QMessageBox*>(w))
                {
                    outcome.shown = box->text();
                    QAbstractButton* b =
                        box->buttons().size() == 1 ? box->buttons().first() : box->button(QMessageBox::No);
                    b->click();
                }
                else
                {
                    outcome.shown = qobject_cast<QFileDialog*>(w)
                                        ? kFileDialog
                                        : QString::fromLatin1(w->metaObject()->className());
                    static_cast<QDialog*>(w)->reject();
                }
                return true;
            },
            [&outcome](QWidget* w)
            {
                auto* d = qobject_cast<Dlg*>(w);
                if (!d)
                    return false;
                outcome.stillOpen = d->isVisible();
                d->cancelBtn().click();
                return true;
            }};
}

class SliceLimitsTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
        CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
        cfg.printAfterSlice = cfg.previewAfterSlice = false;
        cfg.machines.at(6) = CfgSliceMachine{kPla, kPla, SSupportNone, SRaftNone, SSlnStandard, false, false};
        m_expert = Singleton<ConfigMgr>::instance()->m_sliceExpert;
        load(cube(QStringLiteral("c.stl")));
    }
    void TearDown() override
    {
        Singleton<ConfigMgr>::instance()->m_sliceExpert = m_expert;
        ConfigMgr::syncSliceExpert();
        SliceTest::TearDown();
    }

    StoredSlicing m_stored;
    CfgSliceExpert m_expert;
    CustomPrefMgr m_profiles{path(QStringLiteral("profiles"))};
};

TEST_F(SliceLimitsTest, BasicDialogRefusesALayerAsHighAsThePathIsWide)
{
    const struct
    {
        double layer, first;
        QString shown;
    } cases[] = {
        {0.40, 0.40, refusal(236, 0.40, 0.40)},
        {0.39, 0.40, kFileDialog},
        // The question that comes after the check: three top layers of 0.05 mm are thin.
        {0.05, 0.05, text(594).arg(0.15).arg(0.15)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layer);
        SCOPED_TRACE(c.first);
        SliceDlg dlg(nullptr);
        Outcome outcome;
        Answers answers(pressOk<SliceDlg>(
            [&c](SliceDlg& d)
            {
                SliceMoreTab& tab = d.cfgWgt().moreTab();
                tab.spin(SliceMoreTab::LayerHeight).setValue(c.layer);
                tab.spin(SliceMoreTab::FirstHeight).setValue(c.first);
            },
            outcome));
        TaskLog log;
        dlg.exec();
        EXPECT_TRUE(answers.done());
        EXPECT_EQ(outcome.shown, c.shown);
        EXPECT_TRUE(outcome.stillOpen);
        EXPECT_TRUE(log.started.isEmpty());
    }
}

// Under German the box writes the heights as the fields it names write them, with a decimal
// comma; the question after the check does the same.
TEST_F(SliceLimitsTest, BoxesWriteTheHeightsAsTheFieldsDo)
{
    LocaleScope scope(QLocale::German);
    const struct
    {
        double layer;
        QString shown;
    } cases[] = {
        {0.40, TextMgr::getAppendColon(TextId{236}) + QStringLiteral(" 0,40mm\n") +
                   TextMgr::getAppendColon(TextId{365}) + QStringLiteral(" 0,40mm")},
        {0.05, text(594).arg(QStringLiteral("0,15"), QStringLiteral("0,15"))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layer);
        SliceDlg dlg(nullptr);
        Outcome outcome;
        QString field;
        Answers answers(pressOk<SliceDlg>(
            [&](SliceDlg& d)
            {
                SliceMoreTab& tab = d.cfgWgt().moreTab();
                tab.spin(SliceMoreTab::LayerHeight).setValue(c.layer);
                tab.spin(SliceMoreTab::FirstHeight).setValue(c.layer);
                field = tab.spin(SliceMoreTab::LayerHeight).text();
            },
            outcome));
        dlg.exec();
        EXPECT_TRUE(answers.done());
        EXPECT_TRUE(outcome.shown.startsWith(c.shown)) << outcome.shown.toStdString();
        if (c.layer > 0.1)
            EXPECT_TRUE(outcome.shown.contains(QLatin1Char(' ') + field + QLatin1Char('\n')))
                << field.toStdString() << " in " << outcome.shown.toStdString();
    }
}

TEST_F(SliceLimitsTest, ExpertDialogMeasuresBothHeightsByThePathWidth)
{
    using T = SliceExpertTab;
    const struct
    {
        double width, layer, first;
        QString shown;
    } cases[] = {
        {0.30, 0.30, 0.30, refusal(236, 0.30, 0.30)},
        {0.30, 0.20, 0.31, refusal(237, 0.31, 0.30)},
        {0.20, 0.20, 0.40, refusal(236, 0.20, 0.20)},
        {0.30, 0.29, 0.30, kFileDialog},
        {0.80, 0.40, 0.40, kFileDialog},
        // The layer field's own maximum at the usual path width.
        {0.40, 0.40, 0.30, refusal(236, 0.40, 0.40)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.layer);
        SCOPED_TRACE(c.first);
        SliceDlgExpert dlg(nullptr, &m_profiles);
        Outcome outcome;
        Answers answers(pressOk<SliceDlgExpert>(
            [&c](SliceDlgExpert& d)
            {
                d.tab().spin(T::PathWidth)->setValue(c.width);
                d.tab().spin(T::LayerHeight)->setValue(c.layer);
                d.tab().spin(T::FirstHeight)->setValue(c.first);
            },
            outcome));
        TaskLog log;
        dlg.exec(true);
        EXPECT_TRUE(answers.done());
        EXPECT_EQ(outcome.shown, c.shown);
        EXPECT_TRUE(outcome.stillOpen);
        EXPECT_TRUE(log.started.isEmpty());
    }
}

} // namespace

namespace
{

// Full infill is solid whatever its pattern, and the backend fills it in lines only.
TEST_F(SliceLimitsTest, FullInfillSlicesInEveryPattern)
{
    for (int shape : {0, 1, 2, 3})
    {
        SCOPED_TRACE(shape);
        engine::SliceProfile profile = baseProfile();
        profile.config.infill.density = 1.0f;
        profile.config.infill.shape = shape;
        const QString out = path(QStringLiteral("full%1.gx").arg(shape));
        graph::ModelPtrs all = models();
        TaskLog log;
        ASSERT_TRUE(sliceAid()->startSlice(out, profile, all, false, false));
        ASSERT_TRUE(log.waitStops(1));
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        EXPECT_EQ(log.events, QStringList{"finished"});
        EXPECT_TRUE(bytesOf(out).startsWith("xgcode 1.0\n"));
    }
}

} // namespace
