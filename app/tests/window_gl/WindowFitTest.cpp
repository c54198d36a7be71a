// Every dialog and pop-up of the program, at each font-size preset, on the screen of a laptop
// (1366 x 768) and of an older desktop (1280 x 1024): each lies inside the screen and shows
// its texts whole. Each screen is a virtual X server of that size, started by the test
// before the application connects to it.
#include "OwnScreen.h"
#include "ShownWindowTest.h"
#include "WindowTestApp.h"
#include "../ModalAnswer.h"
#include "../ScopedComEnv.h"
#include "../WaitUntil.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "overlay/EditMenu.h"
#include "overlay/OverlayDlg.h"
#include "overlay/OverlayMenu.h"
#include "widgets/ImgExpandBtn.h"
#include "window/MainWindow.h"

#include "TcpFront.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <cstdio>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A window manager draws a title bar above each window; none runs on the test's server, so
// its height is kept free by hand.
constexpr int kTitleBar = 32;

MultiComMgr* comMgr() { return Singleton<MultiComMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

std::string name(const QWidget* w) { return w->metaObject()->className(); }

std::string sizeText(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// The first of the widget's texts that it cannot show whole, with what it needs.
QString cutText(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty())
            return {};
        if (l->wordWrap())
            return l->height() < l->heightForWidth(l->width()) ? l->text() : QString();
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            return l->width() < l->sizeHint().width() ? l->text() : QString();
        // Plain text is measured in the label's font where the label draws it.
        const QRect inside = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QSize text = l->fontMetrics().size(Qt::TextShowMnemonic, l->text());
        return inside.width() < text.width() || inside.height() < text.height() ? l->text() : QString();
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        auto* b = static_cast<const QAbstractButton*>(w);
        return !b->text().isEmpty() && b->width() < b->sizeHint().width() ? b->text() : QString();
    }
    if (auto* box = qobject_cast<const QComboBox*>(w)) {
        if (box->currentText().isEmpty() || box->isEditable())
            return {};
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.currentText = box->currentText();
        const QRect inside =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const int iconWidth = box->itemIcon(box->currentIndex()).isNull() ? 0 : box->iconSize().width() + 4;
        return inside.width() < box->fontMetrics().horizontalAdvance(box->currentText()) + iconWidth ? box->currentText()
                                                                                                      : QString();
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty())
            return {};
        // The style's least width for a button is no need of its text: only the text must fit
        // where the button draws it.
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QRect inside = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        const int iconWidth = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        const QFontMetrics metrics = b->fontMetrics();
        const QSize text = metrics.size(Qt::TextShowMnemonic, b->text());
        return inside.width() < text.width() + iconWidth || inside.height() < metrics.height() ? b->text() : QString();
    }
    return {};
}

// Every text of the window or pop-up that is cut, "class 'text'".
std::vector<std::string> cutTexts(const QWidget* top)
{
    std::vector<std::string> cut;
    for (const QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(top))
            continue;
        const QString text = cutText(w);
        if (!text.isEmpty())
            cut.push_back(name(w) + " '" + text.toStdString() + "' " + sizeText(w->size()));
    }
    return cut;
}

class WindowFitTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        screen = std::make_unique<OwnScreen>(GetParam());
        ASSERT_TRUE(screen->ready());
        windowApp();
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        closeFirstRunGuide(*window);
    }
    void TearDown() override
    {
        comMgr()->closeAllConnection();
        Singleton<TaskMgr>::instance()->exit(-1);
        window.reset();
        uiState()->setFontSize(0, nullptr);
    }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window with a title bar above it lies inside the screen's free area.
    static void expectInside(const QWidget* w, int preset)
    {
        const QRect outer = w->frameGeometry().adjusted(0, -kTitleBar, 0, 0);
        EXPECT_LE(outer.width(), available().width()) << name(w) << " at preset " << preset;
        EXPECT_LE(outer.height(), available().height()) << name(w) << " " << sizeText(w->size()) << " at preset " << preset;
        EXPECT_TRUE(available().contains(w->frameGeometry()))
            << name(w) << " at " << w->x() << "," << w->y() << " " << sizeText(w->size()) << " at preset " << preset;
    }

    static void expectWholeTexts(const QWidget* w, int preset)
    {
        const std::vector<std::string> cut = cutTexts(w);
        EXPECT_TRUE(cut.empty()) << name(w) << " at preset " << preset << ": " << ::testing::PrintToString(cut);
    }

    void loadCube()
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(writeBoxFile(m_dir.filePath(QStringLiteral("cube.stl")))));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !Singleton<TaskMgr>::instance()->isBusy(); }));
        facade()->pickAll();
        QCoreApplication::processEvents();
    }

    // Every dialog that is a window of its own, shown as the program shows it, then put back.
    void checkDialogs(int preset)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QDialog*>(w);
            if (!dlg || dynamic_cast<OverlayDlg*>(dlg))
                continue;
            const bool shown = dlg->isVisible();
            dlg->show();
            // Settled as the user sees it: mapped by the X server, its layout done.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg)) << name(dlg);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            expectInside(dlg, preset);
            expectWholeTexts(dlg, preset);
            // A page too long for the screen scrolls down, never sideways.
            for (const QScrollArea* area : dlg->findChildren<QScrollArea*>())
                if (area->isVisibleTo(dlg) && area->widget() && area->widget()->objectName() == "screenFitPage")
                    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << name(dlg) << " at preset " << preset;
            if (!shown)
                dlg->hide();
        }
    }

    // A widget over the 3D view lies inside the window.
    void expectOverView(const QWidget* w, int preset) const
    {
        const QRect view(window->mapToGlobal(QPoint(0, 0)), window->size());
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(view.contains(at)) << name(w) << " at " << at.y() << " " << sizeText(at.size()) << " in " << view.y()
                                       << " " << sizeText(view.size()) << " at preset " << preset;
    }

    // The shown panels over the 3D view under `in`, inside the window with their texts whole.
    void checkPanels(const QWidget* in, int preset) const
    {
        for (OverlayDlg* popUp : in->findChildren<OverlayDlg*>()) {
            if (!popUp->isVisible())
                continue;
            expectOverView(popUp, preset);
            expectWholeTexts(popUp, preset);
        }
    }

    // Each pop-up of the model tools, opened by its tool.
    void checkEditPopUps(int preset)
    {
        auto* bar = window->overlay()->findChild<EditMenu*>();
        ASSERT_TRUE(bar);
        for (ImgExpandBtn* tool : bar->findChildren<ImgExpandBtn*>()) {
            if (!tool->isVisible())
                continue;
            expectOverView(tool, preset);
            tool->click();
            QCoreApplication::processEvents();
            if (!tool->isExpanded())
                tool->click();
            QCoreApplication::processEvents();
            checkPanels(bar, preset);
        }
    }

    std::unique_ptr<OwnScreen> screen;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir m_dir;
};

} // namespace

TEST_P(WindowFitTest, EveryWindowAndPopUpFitsTheScreenAndShowsItsTextsWhole)
{
    ScopedComEnv env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    comMgr()->openConnection(QStringLiteral("127.0.0.1"), front.port());
    ASSERT_TRUE(waitUntil([] { return comMgr()->getCurrentConnection() != -1; }));
    loadCube();
    for (int preset : {0, 1, 2}) {
        uiState()->setFontSize(preset, nullptr);
        window->showNormal();
        QCoreApplication::processEvents();
        expectInside(window.get(), preset);
        checkEditPopUps(preset);
        checkPanels(window.get(), preset);
        checkDialogs(preset);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowFitTest, ::testing::Values("1366x768", "1280x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).replace(4, 1, "_");
                         });
