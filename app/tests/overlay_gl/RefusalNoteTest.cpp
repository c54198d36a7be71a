// A refused entry is noted beside its field, in the field's own window: no window opens, the
// field keeps the value it held, and every other field and button of the window acts at once.
// The note stays until the field takes an entry, or its window closes.
#include "OverlayTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "overlay/GlayerWgt.h"
#include "overlay/ScaleDlg.h"
#include "widgets/ClampSpin.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// A number as the fields write it, in the default locale without group marks.
QString written(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// Replaces what the field shows by `typed`, key by key, and presses Return.
void enter(QWidget* field, const QString& typed)
{
    field->setFocus(Qt::OtherFocusReason);
    QLineEdit* edit = qobject_cast<QLineEdit*>(field) ? static_cast<QLineEdit*>(field) : field->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

// The size fields of the scale pop-up, X, Y and Z from the top.
std::vector<ClampSpin*> sizeFields(ScaleDlg& dlg)
{
    std::vector<ClampSpin*> fields;
    for (ClampSpin* f : dlg.findChildren<ClampSpin*>())
        if (f->suffix() == QLatin1String("mm"))
            fields.push_back(f);
    std::sort(fields.begin(), fields.end(), [](ClampSpin* a, ClampSpin* b) { return a->y() < b->y(); });
    return fields;
}

std::array<float, 3> pickedSize()
{
    std::array<float, 3> s{};
    facade()->getPickedModelSize(s[0], s[1], s[2]);
    return s;
}

class RefusalNoteTest : public OverlayTest
{
protected:
    // The scale pop-up shown over a 10 x 10 x 20 mm box, picked.
    void showOverABox(ScaleDlg& dlg)
    {
        facade()->newProj();
        dlg.show();
        open(box(0, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Without a window manager the pop-up is made active by hand.
        QApplication::setActiveWindow(&dlg);
    }
};

} // namespace

// 10000 in X is refused beside X, and Y takes 30 at once; X's note stays while other fields
// take entries, changes with X's next refusal, and goes once X takes an entry.
TEST_F(RefusalNoteTest, TheScalePopUpNotesARefusalAndTakesEveryOtherEntryAtOnce)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        LocaleScope scope(language);
        ScaleDlg dlg;
        showOverABox(dlg);
        const std::vector<ClampSpin*> size = sizeFields(dlg);
        ASSERT_EQ(size.size(), 3u);
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));

        enter(size[0], QStringLiteral("10000"));
        EXPECT_EQ(boxesShown(), QWidgetList()) << "no window for a typed value";
        const QString first = notedRefusal(size[0]);
        EXPECT_TRUE(first.contains(written(9999.0, 2))) << first.toStdString();
        EXPECT_DOUBLE_EQ(size[0]->value(), 10.0) << "the field keeps what it held";
        EXPECT_TRUE(size[0]->hasFocus()) << "the keyboard stays in the field";
        FieldNote* note = FieldNote::of(size[0]);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().startsWith(TextMgr::ts(TextId{827}).arg(QString()))) << note->text().toStdString();
        // Beside its field, under it, inside the pop-up.
        const QRect field(size[0]->mapTo(&dlg, QPoint()), size[0]->size());
        const QRect beside(note->mapTo(&dlg, QPoint()), note->size());
        EXPECT_GE(beside.top(), field.bottom()) << "under the field";
        EXPECT_LT(beside.top(), field.bottom() + field.height()) << "right under it";
        EXPECT_TRUE(dlg.rect().contains(beside)) << "inside the pop-up";

        enter(size[1], QStringLiteral("30"));
        EXPECT_FLOAT_EQ(pickedSize()[1], 30.0f) << "taken at once";
        EXPECT_EQ(notedRefusal(size[0]), first) << "X's note stays";
        EXPECT_EQ(notedRefusal(size[1]), QString());

        enter(size[0], QStringLiteral("0"));
        EXPECT_TRUE(notedRefusal(size[0]).contains(written(0.01, 2))) << notedRefusal(size[0]).toStdString();
        enter(size[0], QStringLiteral("20"));
        EXPECT_FLOAT_EQ(pickedSize()[0], 20.0f);
        EXPECT_EQ(notedRefusal(size[0]), QString());
        EXPECT_FALSE(note->isVisible());
        EXPECT_EQ(boxes, QStringList()) << "no window opened";
        EXPECT_EQ(boxesShown(), QWidgetList());
    }
}

// A window closed and shown again starts without the refusals noted before.
TEST_F(RefusalNoteTest, TheNoteGoesWithItsWindow)
{
    ScaleDlg dlg;
    showOverABox(dlg);
    ClampSpin* x = sizeFields(dlg)[0];
    enter(x, QStringLiteral("10000"));
    ASSERT_FALSE(notedRefusal(x).isEmpty());
    dlg.hide();
    dlg.show();
    EXPECT_EQ(notedRefusal(x), QString());
    EXPECT_FALSE(FieldNote::of(x)->isVisible());
}

// The layer field of the preview notes a layer the file lacks in its own column over the view,
// within the column's width, and keeps the layer drawn.
TEST_F(RefusalNoteTest, TheLayerFieldNotesARefusalInItsColumn)
{
    GlayerWgt layers;
    layers.show();
    preview(printFile(12, 600, 1000, 0));
    auto* edit = layers.findChild<QLineEdit*>();
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    enter(edit, QStringLiteral("9999"));
    EXPECT_EQ(boxesShown(), QWidgetList()) << "no window for a typed value";
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    const QString noted = notedRefusal(edit);
    EXPECT_TRUE(noted.startsWith(QStringLiteral("9999 is above the limit of 12."))) << noted.toStdString();
    FieldNote* note = FieldNote::of(edit);
    ASSERT_TRUE(note->isVisible());
    EXPECT_EQ(note->parentWidget(), &layers);
    EXPECT_LE(note->sizeHint().width(), layers.width()) << "its lines fit the column";
    EXPECT_GE(note->y(), edit->geometry().bottom());

    enter(edit, QStringLiteral("5"));
    EXPECT_EQ(notedRefusal(edit), QString());
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(boxesShown(), QWidgetList());
}
