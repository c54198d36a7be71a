// Text from outside shown as its characters: what the shared helper leaves out, the boxes
// it makes, and that the program makes its boxes nowhere else.
#include "WidgetsTestApp.h"
#include "../LabelPictures.h"
#include "../ModalAnswer.h"

#include "back/TextId.h"
#include "back/TextMgr.h"
#include "widgets/PlainText.h"
#include "widgets/ScreenFit.h"
#include "utils/ProgramEnd.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>

#include <functional>

namespace {

QLabel* boxLabel(QMessageBox* box) { return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }

TEST(PlainText, LeavesOutWhatActsOnTheDisplayAndKeepsTheRest)
{
    struct Case
    {
        const char* name;
        QString text;
        QString shown;
    };
    const QString nul = QString("before") + QChar(0) + "after";
    const Case cases[] = {
        {"tab and line feed lay out", "a\tb\nc", "a\tb\nc"},
        {"a NUL cuts nothing", nul, "beforeafter"},
        {"other C0 controls", "a\x01\x07\x08\x0B\x0C\r\x1B[31mb\x1F", "a[31mb"},
        {"delete and C1 controls", QString("a") + QChar(0x7F) + QChar(0x85) + QChar(0x9B) + "b", "ab"},
        {"overrides and embeddings", QString::fromUtf8("Shop \u202Egnp.exe\u202C \u202A\u202B\u202Dx"),
         "Shop gnp.exe x"},
        {"isolates", QString::fromUtf8("\u2066a\u2067b\u2068c\u2069"), "abc"},
        {"line and paragraph separators", QString::fromUtf8("one\u2028two\u2029three"), "onetwothree"},
        {"marks, letters of every script and markup stay",
         QString::fromUtf8("\u200E\u200F<b>\u05D0\u0627</b> &amp; \u00E9\U0001F600"),
         QString::fromUtf8("\u200E\u200F<b>\u05D0\u0627</b> &amp; \u00E9\U0001F600")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainText::shown(c.text), c.shown) << c.name;
    EXPECT_EQ(PlainText::escaped(QString("<i>a") + QChar(0x202E) + "\nb&"), "&lt;i&gt;a<br/>b&amp;");
    widgetsApp();
    QLabel label;
    PlainText::set(label, QString("<b>x") + QChar(7));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), "<b>x");
}

// Each way of making a box: what the box showed, and the button the call returned.
struct Shown
{
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    int pictures = -1;
    QString defaultButton;
    int result = -2;
};

Shown runBox(const std::function<int()>& open, ModalAnswer::Action answer)
{
    Shown s;
    ModalAnswer look([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        s.text = boxLabel(box)->text();
        s.format = boxLabel(box)->textFormat();
        s.pictures = labelPictures(*boxLabel(box));
        s.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        return answer(w);
    });
    s.result = open();
    return s;
}

TEST(PlainText, EveryBoxShowsItsTextAsTypedAndAnswersAsTheToolkitsOwn)
{
    widgetsApp();
    const QString markup = QString("<img src=\"/dev/zero\"><b>BOLD</b>") + QChar(0x202E) + "txt";
    const QString typed = "<img src=\"/dev/zero\"><b>BOLD</b>txt";
    using B = QMessageBox;
    struct Case
    {
        const char* name;
        std::function<int()> ours;
        std::function<int()> toolkits; // the same box as the toolkit makes it, with plain words
        ModalAnswer::Action answer;
    };
    const QString t = QStringLiteral("t");
    const QString plain = QStringLiteral("plain words");
    const Case cases[] = {
        {"critical", [&] { return int(PlainText::critical(nullptr, t, markup)); },
         [&] { return int(B::critical(nullptr, t, plain)); }, ModalAnswer::press(B::Ok)},
        {"warning", [&] { return int(PlainText::warning(nullptr, t, markup)); },
         [&] { return int(B::warning(nullptr, t, plain)); }, ModalAnswer::key(Qt::Key_Escape)},
        {"information", [&] { return int(PlainText::information(nullptr, t, markup, B::Ok | B::Cancel)); },
         [&] { return int(B::information(nullptr, t, plain, B::Ok | B::Cancel)); }, ModalAnswer::key(Qt::Key_Escape)},
        {"question", [&] { return int(PlainText::question(nullptr, t, markup)); },
         [&] { return int(B::question(nullptr, t, plain)); }, ModalAnswer::key(Qt::Key_Escape)},
        {"question with a default", [&] { return int(PlainText::question(nullptr, t, markup, B::Yes | B::No, B::No)); },
         [&] { return int(B::question(nullptr, t, plain, B::Yes | B::No, B::No)); }, ModalAnswer::press(B::Yes)},
        {"three answers", [&] { return int(PlainText::question(nullptr, t, markup, B::Yes | B::No | B::Cancel)); },
         [&] { return int(B::question(nullptr, t, plain, B::Yes | B::No | B::Cancel)); }, ModalAnswer::close()},
        {"closed without an escape", [&] { return int(PlainText::box(B::Question, nullptr, t, markup, B::Save | B::Discard)); },
         [&] { return int(B::question(nullptr, t, plain, B::Save | B::Discard)); }, ModalAnswer::key(Qt::Key_Return)},
        {"choices, escape is the last", [&] { return PlainText::choose(nullptr, t, markup, {"A", "B", "C"}, 0, 2); },
         [&] { return B::question(nullptr, t, plain, "A", "B", "C", 0, 2); }, ModalAnswer::key(Qt::Key_Escape)},
        {"choices, the default", [&] { return PlainText::choose(nullptr, t, markup, {"A", "B", "C"}, 1, -1); },
         [&] { return B::question(nullptr, t, plain, "A", "B", "C", 1, -1); }, ModalAnswer::key(Qt::Key_Return)},
    };
    for (const Case& c : cases) {
        const Shown ours = runBox(c.ours, c.answer);
        const Shown toolkits = runBox(c.toolkits, c.answer);
        EXPECT_EQ(ours.text, typed) << c.name;
        EXPECT_EQ(ours.format, Qt::PlainText) << c.name;
        EXPECT_EQ(ours.pictures, 0) << c.name;
        EXPECT_EQ(ours.defaultButton, toolkits.defaultButton) << c.name;
        EXPECT_EQ(ours.result, toolkits.result) << c.name;
    }
}

// What keeps a box from being answered with the mouse on `screen`: a button or the text
// outside the screen, a button outside the box or hidden in part by what holds it.
QString unanswerable(QMessageBox& box, const QRect& screen)
{
    const QRect frame(box.mapToGlobal(QPoint()), box.size());
    QStringList faults;
    if (!screen.contains(frame))
        faults << QStringLiteral("the box leaves the screen");
    QLabel* label = boxLabel(&box);
    if (!screen.contains(QRect(label->mapToGlobal(QPoint()), label->size())))
        faults << QStringLiteral("the text leaves the screen");
    for (QAbstractButton* b : box.buttons()) {
        const QRect shown(b->mapToGlobal(QPoint()), b->size());
        if (!b->isVisible() || !frame.contains(shown) || !screen.contains(shown)
            || b->visibleRegion() != QRegion(b->rect()))
            faults << b->text() + QStringLiteral(" is not shown whole");
    }
    return faults.join(QStringLiteral("; "));
}

// Every text of the program in a question on this screen, the windows kept inside it as the
// program keeps them: a long line wraps and both buttons show whole.
TEST(PlainText, EveryTextInAQuestionCanBeAnsweredWithTheMouse)
{
    widgetsApp();
    ScreenFit fit;
    qApp->installEventFilter(&fit);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (int id = 0; id < kTextCount; ++id) {
        QString fault = QStringLiteral("never shown");
        ModalAnswer answer([&fault, &screen](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            fault = unanswerable(*box, screen);
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            return true;
        });
        EXPECT_EQ(PlainText::question(nullptr, TextMgr::ts(TextId{14}), TextMgr::ts(TextId{id})), QMessageBox::No)
            << id;
        EXPECT_EQ(fault, QString()) << "text " << id << ": " << TextMgr::ts(TextId{id}).left(60).toStdString();
    }
    qApp->removeEventFilter(&fit);
}

// A box made anywhere but through PlainText would guess markup in the names it shows. The
// toolkit's static boxes are refused outright; a box built with buttons of its own gets
// its text through PlainText::set.
// Once the program's end has begun nobody answers a box: none opens, its text goes to the
// log, and the answer is the one a box closed unanswered gives.
TEST(PlainText, NoBoxOpensOnceTheProgramsEndHasBegun)
{
    widgetsApp();
    using B = QMessageBox;
    const QString t = QStringLiteral("t");
    const QString said = QStringLiteral("the upload failed");
    const struct
    {
        const char* name;
        std::function<int()> box;
        int answer;
    } cases[] = {
        {"critical", [&] { return int(PlainText::critical(nullptr, t, said)); }, int(B::Cancel)},
        {"question", [&] { return int(PlainText::question(nullptr, t, said)); }, int(B::Cancel)},
        {"choices", [&] { return PlainText::choose(nullptr, t, said, {"A", "B"}, 0, 1); }, 1},
        {"choices without an escape", [&] { return PlainText::choose(nullptr, t, said, {"A", "B"}, 0, -1); }, -1},
    };
    QStringList answered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramEnd::begin();
        // Only against a hang: a box that opened is answered, and counted.
        ModalAnswer box(ModalAnswer::everyBox(answered));
        EXPECT_EQ(c.box(), c.answer);
        ProgramEnd::clear();
    }
    EXPECT_EQ(answered, QStringList());
    // Before the end, the boxes open as ever.
    ModalAnswer ok(ModalAnswer::press(B::Ok));
    EXPECT_EQ(PlainText::critical(nullptr, t, said), B::Ok);
    EXPECT_TRUE(ok.answered());
}

TEST(PlainText, TheProgramMakesItsBoxesOnlyThroughIt)
{
    const QRegularExpression staticBox(
        QStringLiteral("QMessageBox\\s*::\\s*(critical|warning|information|question|about|aboutQt)\\s*\\("));
    const QRegularExpression built(QStringLiteral("\\bQMessageBox\\s+(\\w+)\\s*[({]"));
    int files = 0;
    QDirIterator it(QStringLiteral(APP_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).completeBaseName() == QLatin1String("PlainText"))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        ++files;
        EXPECT_FALSE(source.contains(staticBox)) << path.toStdString() << ": " << source.indexOf(staticBox);
        EXPECT_FALSE(source.contains(QRegularExpression(QStringLiteral("new\\s+QMessageBox\\b"))))
            << path.toStdString();
        QRegularExpressionMatchIterator boxes = built.globalMatch(source);
        while (boxes.hasNext()) {
            const QString name = boxes.next().captured(1);
            EXPECT_TRUE(source.contains(QStringLiteral("PlainText::set(%1,").arg(name)))
                << path.toStdString() << ": the box " << name.toStdString();
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found";
}

} // namespace
