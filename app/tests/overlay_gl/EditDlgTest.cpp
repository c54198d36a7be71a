/*
 * Drives a real EditDlg, shown with a title and one label as content, through its content switch,
 * its close button, the font size presets and a language change. The fixture builds a fresh pop-up
 * for each of these tests, and its helpers find the inner widgets by type, so the checks depend on
 * the order and properties of the children. Two further tests do without that fixture: one sends
 * mouse presses straight to three overlay panels, the other loads button pictures by name.
 */
#include "OverlayTestApp.h"

#include "overlay/EditDlg.h"
#include "overlay/GinfoDlg.h"
#include "overlay/StatusBar.h"
#include "printerui/MultiMStatusDlg.h"
#include "overlay/OverlayImages.h"
#include "widgets/ImgPushBtn.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>

namespace {

class EditDlgTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        dlg = std::make_unique<EditDlg>(TextId{101});
        dlg->setTitle(QStringLiteral("Move"));
        auto* content = new QVBoxLayout;
        content->addWidget(new QLabel(QStringLiteral("fields")));
        dlg->setConcentLayout(content);
        dlg->show();
    }
    // Runs while dlg is still alive, since the fixture's members are destroyed only after
    // TearDown. Without the switch back, the German of the language test would carry over into the
    // next test.
    void TearDown() override { switchLanguage("en_US"); }

    QPushButton* defBtn() const { return dlg->findChild<QPushButton*>(); }
    // The hint is told from the title and the content label by its word wrap alone; another
    // wrapping label ahead of it would be taken instead.
    QLabel* hint() const
    {
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->wordWrap())
                return l;
        return nullptr;
    }
    bool hintShown() const { return hint()->isVisible(); }

    std::unique_ptr<EditDlg> dlg;
};

} // namespace

TEST_F(EditDlgTest, HintUntilContentThenDefaultButtonOnlyWithContent)
{
    EXPECT_TRUE(hintShown());
    EXPECT_TRUE(hint()->text().contains(text(499)));
    EXPECT_TRUE(defBtn()->isHidden());
    EXPECT_EQ(defBtn()->text(), text(101));

    dlg->setContentVisible(true);
    EXPECT_FALSE(hintShown());
    EXPECT_FALSE(defBtn()->isHidden());
    QSignalSpy clicked(dlg.get(), &EditDlg::defBtnClicked);
    QTest::mouseClick(defBtn(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    dlg->setContentVisible(false);
    EXPECT_TRUE(hintShown());
    EXPECT_TRUE(defBtn()->isHidden());
}

TEST_F(EditDlgTest, CloseButtonHidesThePopUpAndAccepts)
{
    QSignalSpy accepted(dlg.get(), &QDialog::accepted);
    QTest::mouseClick(dlg->findChild<ImgPushBtn*>(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(EditDlgTest, SizesAndTextByPreset)
{
    struct Row
    {
        int preset;
        QSize close, popUp;
        int title, lineHeight;
    };
    // Presets 1 and 2 scale the sizes by 1.5 and 2, for example 254 to 381 and 508. The title is
    // the exception, with 22 rather than 24 at preset 1. Preset 7 must give the same as preset 2.
    const Row rows[] = {{0, {24, 24}, {254, 320}, 16, 18},
                        {1, {36, 36}, {381, 480}, 22, 27},
                        {2, {48, 48}, {508, 640}, 32, 36},
                        {7, {48, 48}, {508, 640}, 32, 36}};
    for (const Row& r : rows) {
        uiState()->setFontSize(r.preset, nullptr);
        EXPECT_EQ(dlg->findChild<ImgPushBtn*>()->size(), r.close) << r.preset;
        EXPECT_EQ(dlg->size(), r.popUp) << r.preset;
        EXPECT_EQ(dlg->findChild<QLabel*>()->styleSheet(), QStringLiteral("font-size:%1px").arg(r.title));
        EXPECT_TRUE(hint()->text().contains(QStringLiteral("line-height:%1px").arg(r.lineHeight))) << r.preset;
    }
}

TEST_F(EditDlgTest, LanguageChangeRereadsHintAndDefaultButton)
{
    testLanguages().write("de_DE", {{"def", "No Models Selected, Select a Model to Edit It.", "Kein Modell gewählt"},
                                    {"def", "Reset", "Zurücksetzen"}});
    switchLanguage("de_DE");
    EXPECT_TRUE(hint()->text().contains(QString::fromUtf8("Kein Modell gewählt")));
    EXPECT_EQ(defBtn()->text(), QString::fromUtf8("Zurücksetzen"));
    EXPECT_EQ(dlg->findChild<QLabel*>()->text(), "Move"); // the title is the pop-up's own
}

// What lies under a panel cannot be picked or dropped through it.
TEST_F(OverlayTest, EveryPanelTakesPressesOnItsBackground)
{
    EditDlg edit(TextId{101});
    MultiMStatusDlg statusList;
    StatusBar bar(&statusList);
    GinfoDlg info;
    for (QWidget* panel : std::initializer_list<QWidget*>{&edit, &bar, &info}) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), button, button, Qt::NoModifier);
            // A new event starts out accepted, so it is ignored first; otherwise the check could
            // pass without the panel having taken the press.
            press.ignore();
            QCoreApplication::sendEvent(panel, &press);
            EXPECT_TRUE(press.isAccepted()) << panel->metaObject()->className() << " " << int(button);
        }
    }
}

TEST(OverlayImages, EveryPictureLoadsWithoutTheWindow)
{
    theView();
    initOverlayImages();
    const std::pair<const char*, std::vector<const char*>> pictures[] = {
        {"close", {"", "Press", "Hover"}},
        {"back", {"", "Press", "Hover", "Disable"}},
    };
    for (const auto& p : pictures)
        for (const char* state : p.second) {
            // A name that leads to no loadable picture leaves the QPixmap null, and the failure
            // then prints that name.
            const QString name = menuImage(p.first, state);
            EXPECT_FALSE(QPixmap(name).isNull()) << name.toStdString();
        }
}
