/*
 * Drives the machine selection dialog through its modal exec() and checks it against the shared
 * UiStateMgr: what it preselects, what OK and closing do to the current machine, and how its note
 * is laid out. The tests set the UI state first and create the dialog afterwards. Most go through
 * run(), whose step acts while exec() is blocking and has to end the dialog itself.
 */
#include "../DocumentView.h"
#include "PrinterUiTestSupport.h"

#include "back/UiStateMgr.h"
#include "printerui/MSelectDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

class MSelectDlgTest : public ::testing::Test
{
protected:
    // The tests of OK and of closing count on starting from machine 6, so that choosing KIV (9) is
    // a real change.
    MSelectDlgTest() { uiState()->setMachineId(6, nullptr); }
    ~MSelectDlgTest() override
    {
        uiState()->setFontSize(config()->fontSize, nullptr);
        uiState()->setMachineId(6, nullptr);
    }

    // Runs a new dialog, lets `step` act on it and returns the result of exec().
    static int run(const std::function<void(MSelectDlg*)>& step)
    {
        MSelectDlg dlg(nullptr);
        // Has to exist before exec(), which returns only once the dialog is closed.
        ModalAnswer answer(onDialog<MSelectDlg>(step));
        const int result = dlg.exec();
        // Without this, a step that never ran would take its expectations with it unnoticed.
        EXPECT_TRUE(answer.answered());
        return result;
    }
    static QList<QPushButton*> shownButtons(MSelectDlg* d)
    {
        QList<QPushButton*> out;
        // findChildren() returns hidden buttons too, and none is visible until the dialog is
        // shown, so this gives a useful answer only from within a step.
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisible())
                out << b;
        return out;
    }

    bool m_view = (documentView("printerui_gl_tests"), true);
};

TEST_F(MSelectDlgTest, StoredMachineIsPreselectedAndOkIsTheOnlyButton)
{
    for (const auto& [id, name] : {std::pair<int, const char*>{9, "KIV"}, {6, "KIV II"}}) {
        uiState()->setMachineId(id, nullptr);
        // The init capture copies the name, since a structured binding cannot be captured directly
        // before C++20.
        run([name = name](MSelectDlg* d) {
            EXPECT_EQ(d->machineBox()->currentText(), name);
            EXPECT_EQ(d->machineBox()->count(), 2);
            EXPECT_EQ(d->windowTitle(), text(25));
            const QList<QPushButton*> buttons = shownButtons(d);
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons.front()->text(), text(156));
            d->close();
        });
    }
}

TEST_F(MSelectDlgTest, OkSetsTheChosenMachineThroughTheUiState)
{
    // The sources as pointers only: the dialog is gone when they are compared.
    std::vector<const void*> sources;
    QMetaObject::Connection c = QObject::connect(uiState(), &UiStateMgr::machineIdChanged,
                                                 [&sources](int, int, QObject* s) { sources.push_back(s); });
    QObject* dlgSeen = nullptr;
    EXPECT_EQ(run([&dlgSeen](MSelectDlg* d) {
        dlgSeen = d;
        d->machineBox()->setCurrentIndex(d->machineBox()->findText("KIV"));
        shownButtons(d).front()->click();
    }), QDialog::Accepted);
    EXPECT_EQ(uiState()->machineId(), 9);
    EXPECT_EQ(stored("history/machineId").toInt(), 9);
    QObject::disconnect(c);
    // Exactly one change, with the dialog itself as its source.
    EXPECT_EQ(sources, std::vector<const void*>({dlgSeen}));
}

TEST_F(MSelectDlgTest, CloseButtonLeavesTheMachine)
{
    // Counting signals also catches a machine that is set and then put back, which the final id of
    // 6 would hide.
    QSignalSpy changes(uiState(), &UiStateMgr::machineIdChanged);
    EXPECT_EQ(run([](MSelectDlg* d) {
        d->machineBox()->setCurrentIndex(d->machineBox()->findText("KIV"));
        d->close();
    }), QDialog::Rejected);
    EXPECT_EQ(uiState()->machineId(), 6);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(MSelectDlgTest, NoteLineHeightFollowsTheFontPreset)
{
    // Each preset adds 9 px: 18 + 1 * 9 = 27 for preset 1. The preset is set before the dialog is
    // built, and the dialog is never shown.
    for (const auto& [font, height] : {std::pair<int, int>{0, 18}, {1, 27}, {2, 36}}) {
        uiState()->setFontSize(font, nullptr);
        MSelectDlg dlg(nullptr);
        const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
        const bool found = std::any_of(labels.begin(), labels.end(), [height = height](QLabel* l) {
            return l->text().startsWith(QStringLiteral("<style>p{line-height:%1px}</style><p>").arg(height))
                   && l->text().contains(text(505));
        });
        EXPECT_TRUE(found) << font;
    }
}

} // namespace
