/*
 * Exercises the shared widgets in a live application: dialog texts across language changes, layout
 * and size of an option dialog, link opening, the cursor, painted colours and the blocking of user
 * input. Each test obtains the one application through widgetsApp() before it builds a widget,
 * since Qt widgets need an application object. Language, URL handler and application event filter
 * are process-wide state, so the tests that change them also set them back. Results are read from
 * child widgets, grabbed pixels, signal spies and small recording helpers.
 */
#include "WidgetsTestApp.h"

#include "widgets/ConfigDlg.h"
#include "widgets/InputBlockEventFilter.h"
#include "widgets/LinkButton.h"
#include "widgets/ProgressBar.h"
#include "widgets/_ColorDlg.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

// A few translations of the texts these widgets show, and one of the toolkit's own
// colour dialog, which tells that a language change reached the dialogs at all.
const std::vector<Translation> kGerman{
    {"def", "OK", "Jawohl"},
    {"def", "Cancel", "Abbrechen"},
    {"def", "Save Configuration", "Konfiguration speichern"},
    {"QColorDialog", "&Basic colors", "&Grundfarben"},
};

class LanguageChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because it also points the data folder at the test's own language files,
        // which the switch below relies on.
        widgetsApp();
        testLanguages().write("de_DE", kGerman);
        switchLanguage("en_US");
    }
    // The language lives in singletons that outlast the test, so later tests would otherwise start
    // in German.
    void TearDown() override { switchLanguage("en_US"); }
};

// A dialog as the option dialogs derive it: controls in the frame, one of them hidden
// and shown again.
class SampleDlg : public ConfigDlg
{
public:
    // The layout makes m_tall a child of the base class's frame. As a member of the derived class,
    // m_tall is destroyed before that frame and leaves its parent by itself, so it is not deleted
    // twice.
    SampleDlg() : ConfigDlg(nullptr)
    {
        auto* layout = new QVBoxLayout(&m_frame);
        m_tall.setFixedSize(300, 400);
        layout->addWidget(&m_tall);
    }
    QFrame& frame() { return m_frame; }
    QWidget m_tall;
};

// Texts come in the order in which findChildren meets the buttons, and the expected lists depend
// on that order.
QStringList buttonTexts(QDialog& dlg)
{
    QStringList texts;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        texts << b->text();
    return texts;
}

// Finds the label by a fragment of its English or German text, so it works in either language; an
// empty string means that no label matched.
QString basicColoursLabel(QColorDialog& dlg)
{
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("asic")) || label->text().contains(QStringLiteral("Grund")))
            return label->text();
    }
    return QString();
}

} // namespace

TEST_F(LanguageChange, ConfigDlgShowsItsButtonsInTheNewLanguageAtOnce)
{
    SampleDlg dlg;
    dlg.show();
    EXPECT_EQ(buttonTexts(dlg), (QStringList{"OK", "Cancel", "Save Configuration"}));
    // switchLanguage also processes the pending events, so the texts can be compared straight
    // afterwards.
    switchLanguage("de_DE");
    EXPECT_EQ(buttonTexts(dlg), (QStringList{"Jawohl", "Abbrechen", "Konfiguration speichern"}));
    switchLanguage("en_US");
    EXPECT_EQ(buttonTexts(dlg), (QStringList{"OK", "Cancel", "Save Configuration"}));
}

// The plain dialog is the control: its label turning German proves that the translation took
// effect, so the unchanged label of the other dialog is its own doing.
TEST_F(LanguageChange, ColourDialogKeepsItsTexts)
{
    QColorDialog plain;
    _ColorDlg own(nullptr);
    // A native dialog has no Qt labels to search; this option makes Qt build its own widgets. The
    // cast gives both list elements the same pointer type.
    for (QColorDialog* dlg : {&plain, static_cast<QColorDialog*>(&own)})
        dlg->setOption(QColorDialog::DontUseNativeDialog);
    ASSERT_EQ(basicColoursLabel(own), "&Basic colors");
    switchLanguage("de_DE");
    EXPECT_EQ(basicColoursLabel(plain), "&Grundfarben");
    EXPECT_EQ(basicColoursLabel(own), "&Basic colors");
}

TEST(ConfigDlg, FrameAboveRightAlignedButtons)
{
    widgetsApp();
    SampleDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const Qt::WindowFlags wanted = Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    // Masking with the wanted flags requires both bits and ignores whatever other flags the window
    // has.
    EXPECT_EQ(dlg.windowFlags() & wanted, wanted);
    EXPECT_EQ(dlg.frame().frameStyle(), 6);

    const QList<QPushButton*> buttons = dlg.findChildren<QPushButton*>();
    // Stops the test here on a different count, as the code below indexes three buttons.
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(buttons[i]->y(), dlg.frame().geometry().bottom()) << i;
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[1]->x(), buttons[2]->x());
    // Right-aligned: the stretch takes the room a wider dialog gives.
    dlg.resize(900, dlg.height());
    QApplication::processEvents();
    // In a dialog 900 wide the first button must start beyond 450, which a left-aligned row would
    // not do.
    EXPECT_GT(buttons[0]->x(), dlg.width() / 2);
    EXPECT_NEAR(buttons[2]->geometry().right(), dlg.frame().geometry().right(), 2);
}

TEST(ConfigDlg, AdjustSizeFollowsHiddenControls)
{
    widgetsApp();
    SampleDlg dlg;
    dlg.show();
    dlg.adjustSize();
    const QSize tall = dlg.size();
    dlg.m_tall.hide();
    dlg.adjustSize();
    EXPECT_LT(dlg.frame().height(), 400);
    // Hiding the 400 pixel control must take more than 300 off the height: a dialog 470 high would
    // have to end below 170. The slack allows for space the empty frame still needs.
    EXPECT_LT(dlg.height(), tall.height() - 300);
    dlg.m_tall.show();
    dlg.adjustSize();
    EXPECT_EQ(dlg.size(), tall);
}

namespace {

// Stands in for the desktop's web browser.
class UrlSink : public QObject
{
    Q_OBJECT

public:
    // Links in the order they were opened, so a test can check both their number and their
    // content.
    QList<QUrl> opened;

public slots:
    // Must stay a slot with this name and a QUrl parameter, because QDesktopServices calls it by
    // name through the meta-object.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST(LinkButton, PressOpensTheLinkWithTheDesktopHandler)
{
    widgetsApp();
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    LinkButton button(nullptr);
    QSignalSpy pressed(&button, &QAbstractButton::pressed);

    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(sink.opened.isEmpty()); // no link yet
    EXPECT_EQ(pressed.count(), 1);
    // Ends the left press, so that the right press below starts with the button up.
    QTest::mouseRelease(&button, Qt::LeftButton);

    button.setUrl(QStringLiteral("https://www.strativo.example/user guide"));
    // QAbstractButton reacts to the left button only, so the spy stays at 1 while the link still
    // opens.
    QTest::mousePress(&button, Qt::RightButton);
    ASSERT_EQ(sink.opened.size(), 1);
    EXPECT_EQ(sink.opened[0].toString(QUrl::FullyEncoded), "https://www.strativo.example/user%20guide");
    EXPECT_EQ(pressed.count(), 1); // a right press is no button press, but it still opens
    // The registration is process-wide while the sink is local to this test, so it must not
    // outlive it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST(LinkButton, PointerOverTheButtonShowsTheHand)
{
    widgetsApp();
    LinkButton button(nullptr);
    // Sending the events directly makes the test independent of where the real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST(ProgressBar, GreenChunksInAGreyFrame)
{
    widgetsApp();
    ProgressBar bar(nullptr);
    bar.resize(200, 24);
    bar.setValue(100);
    const QImage full = bar.grab().toImage();
    // At half height, x = 4 lies inside the bar's first chunk and x = 0 on its frame; the same
    // inner pixel must lose the green at value 0.
    EXPECT_EQ(full.pixelColor(4, 12), QColor(0x3a, 0xdd, 0x36));
    EXPECT_EQ(full.pixelColor(0, 12), QColor(128, 128, 128)); // "grey"
    bar.setValue(0);
    EXPECT_NE(bar.grab().toImage().pixelColor(4, 12), QColor(0x3a, 0xdd, 0x36));
}

namespace {

// Records the type of each event that reaches the widget. Application event filters run before
// event(), so a dropped event leaves no entry.
class EventLog : public QWidget
{
public:
    QList<QEvent::Type> seen;

protected:
    bool event(QEvent* e) override
    {
        seen << e->type();
        return QWidget::event(e);
    }
};

} // namespace

TEST(InputBlockEventFilter, DropsUserInputAndLetsTheRestPass)
{
    widgetsApp();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, {});
    QMouseEvent dblClick(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, {});
    QKeyEvent keyPress(QEvent::KeyPress, Qt::Key_A, {}, QStringLiteral("a"));
    QKeyEvent keyRelease(QEvent::KeyRelease, Qt::Key_A, {}, QStringLiteral("a"));
    QCloseEvent close;
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, {});
    QHoverEvent hover(QEvent::HoverMove, at, at);
    QEvent enter(QEvent::Enter);
    QPaintEvent paint(QRect(0, 0, 4, 4));
    QTimerEvent timer(1);
    // Pairs an event with the expected outcome; the events are locals, which works because
    // sendEvent does not take ownership.
    struct Case
    {
        QEvent* event;
        bool dropped;
    };
    const Case cases[] = {{&press, true}, {&release, true},  {&dblClick, true}, {&keyPress, true},
                          {&keyRelease, true}, {&close, true}, {&wheel, true},  {&move, false},
                          {&hover, false}, {&enter, false},   {&paint, false},  {&timer, false}};

    EventLog target;
    target.setMouseTracking(true); // moves without a pressed button reach it
    InputBlockEventFilter filter;
    widgetsApp().installEventFilter(&filter);
    for (const Case& c : cases) {
        // Cleared per case, so that an earlier event cannot count for this one.
        target.seen.clear();
        QApplication::sendEvent(&target, c.event);
        // Looks for the type rather than counting entries, since other events may arrive too. For
        // the wheel, seen lacks the type, so the left side is true and equals dropped.
        EXPECT_EQ(!target.seen.contains(c.event->type()), c.dropped) << c.event->type();
    }
    widgetsApp().removeEventFilter(&filter);
    target.seen.clear();
    // The same press now arrives, which shows that the filter had held it back and not the target.
    QApplication::sendEvent(&target, &press);
    EXPECT_TRUE(target.seen.contains(QEvent::MouseButtonPress));
}

TEST(InputBlockEventFilter, ButtonsDoNotReactWhileInstalled)
{
    widgetsApp();
    QPushButton button;
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    {
        InputBlockEventFilter filter;
        widgetsApp().installEventFilter(&filter);
        QTest::mouseClick(&button, Qt::LeftButton);
        // Space clicks a focused push button from the keyboard, so both ways of clicking are
        // covered.
        QTest::keyClick(&button, Qt::Key_Space);
        EXPECT_EQ(clicked.count(), 0);
        // Taken off the application before the filter goes out of scope.
        widgetsApp().removeEventFilter(&filter);
    }
    // Counterpart to the blocked clicks: an identical click now counts once, so the zero above
    // came from the filter.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

#include "SharedWidgetsTest.moc"
