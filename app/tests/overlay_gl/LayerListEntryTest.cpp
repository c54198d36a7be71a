// The preview's layer field: a decimal is rounded to the layer it means, and an entry that is
// no layer of the file is told and undone, never taken as the first or last layer.
#include "OverlayTestApp.h"

#include "overlay/GlayerWgt.h"
#include "overlay/OverlayMenu.h"

#include <QLineEdit>
#include <QSlider>

class LayerListEntryTest : public PanelTest
{
};

TEST_F(LayerListEntryTest, ADecimalIsRoundedAndALayerTheFileLacksIsToldAndUndone)
{
    preview(printFile(5, 60, 100, 0));
    auto* layers = menu->findChild<GlayerWgt*>();
    ASSERT_NE(layers, nullptr);
    auto* edit = layers->findChild<QLineEdit*>();
    auto* slider = layers->findChild<QSlider*>();
    ASSERT_EQ(slider->maximum(), 5);
    const struct {
        const char* typed;
        int layer;
        const char* told; // empty: taken
    } rows[] = {
        {"2.6", 3, ""},
        {"9", 3, "9 is above the limit of 5."},
        {"4", 4, ""},
        {"0", 4, "0 is below the lowest value, 1."},
        {"-2", 4, "-2 is below the lowest value, 1."},
        {"", 4, "Enter a whole number from 1 to 5."},
        {"1,5", 4, "\"1,5\" is not a number."},
    };
    for (const auto& r : rows) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromUtf8(r.typed));
        ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
        QTest::keyClick(edit, Qt::Key_Return);
        if (*r.told) {
            ASSERT_TRUE(waitUntil([&] { return answer.answered(); })) << r.typed;
            EXPECT_TRUE(answer.text().startsWith(QString::fromUtf8(r.told))) << answer.text().toStdString();
        } else {
            QCoreApplication::processEvents();
            EXPECT_FALSE(answer.answered()) << r.typed;
        }
        EXPECT_EQ(slider->value(), r.layer) << r.typed;
        EXPECT_EQ(edit->text(), QString::number(r.layer)) << "the field shows the layer drawn: " << r.typed;
    }
}
