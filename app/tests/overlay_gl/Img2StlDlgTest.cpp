// The picture-to-relief dialog on pictures written by the tests, with machines of the
// tests' own sizes, against the real document and task thread.
#include "OverlayTestApp.h"
#include "../FieldNotes.h"
#include "../HoldTask.h"

#include "overlay/Img2StlDlg.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"

#include <QMessageBox>
#include <QApplication>
#include <QBuffer>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QVector3D>

#include <functional>

namespace {

// The check sum of a PNG chunk.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise be extended
        // to 0xFFFFFF89 and disturb the upper 24 bits.
        crc ^= quint8(byte);
        // One step per bit, lowest first. Subtracting the low bit from zero gives a mask of all
        // ones or all zeros, so the polynomial is mixed in only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The values serve both as positions in the dialog's shape list and as the number kept in
// CfgImg2Stl::shape, so their order must match the list. The test of narrow pictures also counts
// from Plane to Seal and relies on these being the first and the last.
enum Shape
{
    Plane,
    Sphere,
    Tube,
    Canister,
    Lamp,
    Seal
};

class Img2StlDlgTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        m_catalogueId = uiState()->machineId();
        // A copy, because pressing OK writes the fields into the shared settings; TearDown puts it
        // back so that one test's choices do not become the next one's starting values.
        m_stored = Singleton<ConfigMgr>::instance()->m_img2stl;
        useMachine(280, 250, 300);
        dlg = std::make_unique<Img2StlDlg>(nullptr);
    }
    void TearDown() override
    {
        // The dialog goes first, so it is no longer there when the settings and the machine change
        // back underneath it.
        dlg.reset();
        Singleton<ConfigMgr>::instance()->m_img2stl = m_stored;
        uiState()->setMachineId(m_catalogueId, nullptr);
    }

    // Changes only the three frame sizes of a copy of the current machine. It can be called again
    // within a test, and TearDown returns to the catalogue machine by its id.
    static void useMachine(float x, float y, float z)
    {
        DatMachine machine = uiState()->machine();
        machine.frameSizeX = x;
        machine.frameSizeY = y;
        machine.frameSizeZ = z;
        uiState()->setMachineForTest(machine, nullptr);
    }

    // A grey ramp with a dark disc, so the relief has something to follow.
    QString picture(int w, int h, const QString& name = QStringLiteral("picture.png")) const
    {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb(255 * x / w, 255 * x / w, 255 * x / w));
        // The dark area is the rectangle in the middle, half as wide and half as high as the
        // picture: 100 x 50 at (50, 25) for 200 x 100. The painter is a temporary, so it has
        // finished with the image before the image is saved. With a side of one pixel the
        // rectangle is empty and only the ramp remains.
        QPainter(&image).fillRect(w / 4, h / 4, w / 2, h / 2, Qt::black);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Fields are found by object name. A name that matches nothing is recorded as a failure here,
    // before the null pointer goes back to the caller.
    QDoubleSpinBox* spin(const char* name) const
    {
        auto* field = dlg->findChild<QDoubleSpinBox*>(QLatin1String(name));
        EXPECT_TRUE(field) << name;
        return field;
    }
    // Buttons are found by their caption in the current language, so the text ids 156 for OK and
    // 150 for Cancel are what identifies them.
    QPushButton* button(int textId) const
    {
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == text(textId))
                return b;
        ADD_FAILURE() << "no button " << textId;
        return nullptr;
    }
    QComboBox* list(const char* name) const { return dlg->findChild<QComboBox*>(QLatin1String(name)); }
    double value(const char* name) const { return spin(name)->value(); }

    // Opens the picture with the stored shape and runs `inside` while the dialog is up;
    // then presses OK or Cancel.
    void open(const QString& path, const std::function<void()>& inside, bool ok = false)
    {
        // Tells whether the handler ran at all. The checks of a test sit in `inside`, and without
        // this flag a dialog that did not open would skip them unnoticed.
        bool shown = false;
        ModalAnswer answer([&](QWidget* w) {
            if (w != dlg.get())
                return false;
            shown = true;
            inside();
            button(ok ? 156 : 150)->click();
            return true;
        });
        // Returns only when the dialog is done, so the handler must be in place beforehand, and
        // the locals that `inside` captures by reference are still alive when it runs.
        dlg->onImageSelected(path);
        EXPECT_TRUE(shown);
    }

    void storeShape(int shape) { Singleton<ConfigMgr>::instance()->m_img2stl.shape = shape; }

    std::unique_ptr<Img2StlDlg> dlg;
    int m_catalogueId = 0;
    CfgImg2Stl m_stored;
};

} // namespace

TEST_F(Img2StlDlgTest, ProposedSizesFitTheMachine)
{
    struct Case
    {
        int w, h;
        float x, y, z;
        int shape;
        std::vector<std::pair<const char*, double>> expected;
    };
    // The proposals work out at 0.2 mm per pixel, reduced to fit the machine: 1000 x 500 gives 200
    // x 100, or 150 x 75 on the 150 mm machine. Round shapes take the picture's width as
    // circumference: 2000 pixels are 400 mm, and 400 / pi is 127.32. For the Lamp, 100 / pi is
    // 31.83, of which the top gets 0.8 (25.46) and the bottom 1.2 (38.20). The 100 x 100 picture
    // would come to 20 mm but is proposed at 32.
    const Case cases[] = {
        {1000, 500, 280, 250, 300, Plane, {{"width", 200}, {"depth", 100}, {"height", 50}}},
        {1000, 500, 150, 150, 150, Plane, {{"width", 150}, {"depth", 75}}},
        {100, 100, 280, 250, 300, Plane, {{"width", 32}, {"depth", 32}}},
        {100, 100, 280, 250, 300, Seal, {{"width", 32}, {"depth", 32}}},
        {2000, 10, 150, 150, 150, Sphere, {{"equatorialDiameter", 127.32}}},
        {500, 600, 280, 250, 300, Lamp, {{"height", 120}, {"topDiameter", 25.46}, {"bottomDiameter", 38.20}}},
        {500, 600, 280, 250, 300, Tube, {{"height", 120}, {"topDiameter", 31.83}, {"bottomDiameter", 31.83}}},
        {500, 600, 280, 250, 100, Canister, {{"height", 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " shape " << c.shape);
        useMachine(c.x, c.y, c.z);
        storeShape(c.shape);
        open(picture(c.w, c.h), [&] {
            EXPECT_EQ(list("shape")->currentData().toInt(), c.shape);
            for (const auto& e : c.expected)
                EXPECT_NEAR(value(e.first), e.second, 0.006) << e.first;
        });
    }
    // The depth range follows the picture's proportions.
    storeShape(Plane);
    // At half the width, depths of 5 to 150 correspond to widths of 10 to 300. The machine is
    // still the 280 x 250 x 100 one of the last case.
    open(picture(1000, 500), [&] {
        EXPECT_DOUBLE_EQ(spin("depth")->minimum(), 5);
        EXPECT_DOUBLE_EQ(spin("depth")->maximum(), 150);
    });
}

TEST_F(Img2StlDlgTest, RowsFollowTheShape)
{
    // The complete list of number fields that is held against each shape's set, so a row that
    // wrongly stays on show fails just as a missing one does.
    const char* rows[] = {"equatorialDiameter", "baseThickness", "maxThickness", "patternThickness",
                          "topThickness", "bottomThickness", "width", "depth", "height",
                          "topDiameter", "bottomDiameter"};
    const std::map<int, std::set<std::string>> shown = {
        {Plane, {"baseThickness", "maxThickness", "width", "depth"}},
        {Sphere, {"equatorialDiameter", "baseThickness", "maxThickness"}},
        {Tube, {"baseThickness", "maxThickness", "height", "topDiameter", "bottomDiameter"}},
        {Canister, {"baseThickness", "maxThickness", "bottomThickness", "height", "topDiameter", "bottomDiameter"}},
        {Lamp, {"baseThickness", "maxThickness", "topThickness", "height", "topDiameter", "bottomDiameter"}},
        {Seal, {"patternThickness", "width", "depth", "height"}},
    };
    open(picture(200, 100), [&] {
        for (const auto& s : shown) {
            // The shape's number is used as the list position here. Switching within one open
            // dialog also checks that rows of the previous shape are hidden again.
            list("shape")->setCurrentIndex(s.first);
            for (const char* row : rows)
                EXPECT_EQ(!spin(row)->isHidden(), s.second.count(row) == 1) << s.first << " " << row;
            EXPECT_EQ(!list("enableEllipsoid")->isHidden(), s.first == Sphere);
        }
    });
}

TEST_F(Img2StlDlgTest, FieldsCoupleThicknessesAndProportions)
{
    open(picture(500, 600), [&] {
        // The base may be at most three quarters of the maximum, and the field just changed wins:
        // a base of 4 raises the maximum to 4 / 0.75 = 5.33, and a maximum of 2 lowers the base
        // from 1.6 to 1.5.
        spin("maxThickness")->setValue(4);
        spin("baseThickness")->setValue(4);
        EXPECT_NEAR(value("maxThickness"), 5.33, 0.006);
        spin("baseThickness")->setValue(1.6);
        spin("maxThickness")->setValue(2);
        EXPECT_NEAR(value("baseThickness"), 1.5, 0.006);

        list("shape")->setCurrentIndex(Plane);
        // The picture is 500 x 600, so the depth is 1.2 times the width: 100 gives 120, and a
        // depth of 60 gives back a width of 50.
        spin("width")->setValue(100);
        EXPECT_NEAR(value("depth"), 120, 0.011);
        spin("depth")->setValue(60);
        EXPECT_NEAR(value("width"), 50, 0.011);

        // Another shape proposes its own sizes and leaves the thicknesses alone.
        list("shape")->setCurrentIndex(Lamp);
        EXPECT_NEAR(value("height"), 120, 0.006);
        // Half the proposed height halves the diameters too: 25.46 to 12.73 and 38.20 to 19.10.
        spin("height")->setValue(60);
        EXPECT_NEAR(value("topDiameter"), 12.73, 0.011);
        EXPECT_NEAR(value("bottomDiameter"), 19.10, 0.011);
        list("shape")->setCurrentIndex(Plane);
        // Returning to Plane proposes 100 x 120 afresh; the 50 x 60 entered before is not
        // remembered.
        EXPECT_NEAR(value("width"), 100, 0.006);
        EXPECT_NEAR(value("depth"), 120, 0.006);
        EXPECT_NEAR(value("baseThickness"), 1.5, 0.006);
        EXPECT_NEAR(value("maxThickness"), 2, 0.006);
    });
}

TEST_F(Img2StlDlgTest, TypedValuesAreTakenOrRefused)
{
    open(picture(200, 100), [&] {
        QDoubleSpinBox* width = spin("width");
        QLineEdit* edit = width->findChild<QLineEdit*>();
        // Refused entries are told and leave the width held (64), never a bound in its place.
        const struct
        {
            const char* typed;
            double value;
            bool told;
        } cases[] = {{"", 64, true}, {"5", 64, true}, {"999", 64, true}, {"123.4", 123.4, false}};
        for (const auto& c : cases) {
            // Each case starts from the same held value, so a refused entry can be told from one
            // that was replaced by a bound or by the previous case.
            width->setValue(64);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QLatin1String(c.typed));
            QStringList told;
            ModalAnswer answer(ModalAnswer::everyBox(told));
            // As leaving the field does; Return would press OK.
            QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(width, &left);
            // Lets anything the focus event left in the event queue run while the handler for
            // message boxes is still in place.
            QCoreApplication::processEvents();
            told = toldFor(width, told);
            EXPECT_EQ(told.size(), c.told ? 1 : 0) << c.typed;
            EXPECT_NEAR(width->value(), c.value, 0.001) << c.typed;
        }
        // With a German locale the comma is the decimal separator. The typed text replaces the
        // selection, and interpretText() takes the entry without the field being left.
        width->setLocale(QLocale(QLocale::German));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("12,5"));
        width->interpretText();
        EXPECT_NEAR(width->value(), 12.5, 0.001);
    });
    EXPECT_FALSE(tasks()->isBusy()) << "nothing was converted";
}

// The field that follows does not rewrite the one being typed in, and follows only the entry
// confirmed as the field is left.
TEST_F(Img2StlDlgTest, TypingInACoupledFieldKeepsEveryKeystroke)
{
    open(picture(200, 100), [&] {
        const struct
        {
            const char* field;
            const char* typed;
            double value;
            const char* follower;
            double follows;
        } cases[] = {
            {"width", "123.45", 123.45, "depth", 61.73},
            {"depth", "40.5", 40.5, "width", 81},
            {"baseThickness", "4.5", 4.5, "maxThickness", 6},
        };
        for (const auto& c : cases) {
            QLineEdit* edit = spin(c.field)->findChild<QLineEdit*>();
            const double before = value(c.follower);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QLatin1String(c.typed));
            // Compares only the beginning, which leaves room for a unit behind the number.
            EXPECT_TRUE(edit->text().startsWith(QLatin1String(c.typed))) << edit->text().toStdString();
            EXPECT_DOUBLE_EQ(value(c.follower), before) << c.follower << " waits for the entry";
            QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(spin(c.field), &left);
            EXPECT_NEAR(value(c.field), c.value, 0.001) << c.field;
            EXPECT_NEAR(value(c.follower), c.follows, 0.006) << c.follower;
        }
    });
}

// Base Thickness follows Maximum Thickness as entries are confirmed, never a prefix of one:
// "12" never lowers the base to suit "1". A base lowered for a low maximum says so beside the
// field, and comes back once the maximum allows it.
TEST_F(Img2StlDlgTest, TheBaseFollowsConfirmedMaximumsAndComesBack)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        open(picture(200, 100), [&] {
            const QLocale locale(language);
            QDoubleSpinBox* base = spin("baseThickness");
            QDoubleSpinBox* max = spin("maxThickness");
            base->setLocale(locale);
            max->setLocale(locale);
            // Starts with a base of 3 under a limit of 4.5, so neither field has to move the other
            // from here on until an entry is confirmed.
            max->setValue(6);
            base->setValue(3);
            auto* note = static_cast<ClampSpin*>(base)->followNote();
            // Created after the starting values are set, so it counts only changes caused by the
            // entries below. The overload has to be named because the signal may also exist with a
            // text argument.
            QSignalSpy baseChanges(base, qOverload<double>(&QDoubleSpinBox::valueChanged));
            const auto enterMax = [max](const char* typed) {
                QLineEdit* edit = max->findChild<QLineEdit*>();
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, QLatin1String(typed));
                QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(max, &left);
            };
            // Had the prefix "1" been followed, the base would have dropped to 0.75 on the way to
            // 12.
            enterMax("12");
            EXPECT_EQ(baseChanges.count(), 0) << "the base never followed a prefix";
            EXPECT_DOUBLE_EQ(base->value(), 3.0);
            EXPECT_DOUBLE_EQ(max->value(), 12.0);
            EXPECT_FALSE(note->marked());

            // The limit becomes 1.5, half of the base the user chose. The note must give the
            // chosen 3.00 in the field's own locale, with a comma in the German round.
            enterMax("2");
            EXPECT_DOUBLE_EQ(base->value(), 1.5);
            EXPECT_TRUE(note->marked()) << "a base lowered for the user says so";
            EXPECT_TRUE(note->told().contains(locale.toString(3.0, 'f', 2) + QStringLiteral("mm")))
                << note->told().toStdString();
            EXPECT_TRUE(note->told().contains(text(463))) << note->told().toStdString();

            // The limit is now 6, so the remembered 3 fits again and the mark goes.
            enterMax("8");
            EXPECT_DOUBLE_EQ(base->value(), 3.0) << "not kept lowered once the maximum allows";
            EXPECT_FALSE(note->marked());
        });
    }
}

TEST_F(Img2StlDlgTest, OkStoresTheChoiceAndTheReliefArrives)
{
    struct Case
    {
        int shape;
        bool topStored;
        bool bottomStored;
    };
    // A thickness is stored only for the shape that shows its field: the top for Lamp, the bottom
    // for Canister, neither for Tube. The pattern thickness is stored in all three cases, although
    // none of them shows it.
    for (const Case c : {Case{Lamp, true, false}, Case{Canister, false, true}, Case{Tube, false, false}}) {
        SCOPED_TRACE(c.shape);
        facade()->newProj();
        // A reference to the live settings, so the checks after OK read what the dialog wrote.
        // Both thicknesses go back to 2.0 in each round, which makes a stored 3.5 recognisable.
        CfgImg2Stl& stored = Singleton<ConfigMgr>::instance()->m_img2stl;
        stored.topThickness = stored.bottomThickness = 2.0;
        storeShape(c.shape);
        open(picture(60, 40),
             [&] {
                 spin("topThickness")->setValue(3.5);
                 spin("bottomThickness")->setValue(3.5);
                 spin("patternThickness")->setValue(2.5);
                 list("mode")->setCurrentIndex(1);
             },
             true);
        EXPECT_TRUE(dlg->image().isNull());
        EXPECT_EQ(stored.shape, c.shape);
        EXPECT_DOUBLE_EQ(stored.topThickness, c.topStored ? 3.5 : 2.0);
        EXPECT_DOUBLE_EQ(stored.bottomThickness, c.bottomStored ? 3.5 : 2.0);
        EXPECT_DOUBLE_EQ(stored.patternThickness, 2.5);
        EXPECT_FALSE(stored.darkBulge);
        // The conversion runs on the task thread after the dialog has closed, so both the model
        // and the end of the task are awaited before the next round empties the project.
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
        // Reads the file on disk, since the settings in memory alone would not show that the
        // choice was saved.
        QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->m_userDir, QStringLiteral("config")),
                       QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("img2stl/shape")).toInt(), c.shape);
    }
}

// The record handed to the task gives models of the sizes in the fields.
TEST_F(Img2StlDlgTest, ModelsHaveTheChosenSizes)
{
    struct Case
    {
        int shape;
        int w, h;
        const char* field;
        double typed;
        QVector3D size;  // 0: not looked at
        float tolerance; // the relief may stand out by up to the maximum thickness
    };
    // The Plane's 40 follows from a width of 80 at 2:1, and its 4 is the stored maximum thickness.
    // For the Lamp only the height is compared, and the Sphere gets the widest tolerance because
    // its relief stands out on all sides.
    const Case cases[] = {
        {Plane, 200, 100, "width", 80, {80, 40, 4}, 1},
        {Lamp, 500, 600, "height", 90, {0, 0, 90}, 1},
        {Sphere, 400, 200, "equatorialDiameter", 60, {60, 60, 60}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        facade()->newProj();
        storeShape(c.shape);
        open(picture(c.w, c.h), [&] { spin(c.field)->setValue(c.typed); }, true);
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
        // The size is asked for the picked models, so the new one has to be picked first.
        facade()->pickAll();
        float x = 0, y = 0, z = 0;
        ASSERT_GT(facade()->getPickedModelSize(x, y, z), 0);
        // The larger horizontal side comes first in both arrays, so a model lying turned by a
        // quarter still matches.
        const float sizes[] = {std::max(x, y), std::min(x, y), z};
        const float wanted[] = {std::max(c.size.x(), c.size.y()), std::min(c.size.x(), c.size.y()), c.size.z()};
        for (int i = 0; i < 3; ++i)
            if (wanted[i] > 0)
                EXPECT_NEAR(sizes[i], wanted[i], c.tolerance) << "axis " << i;
    }
}

// A picture too narrow for a relief is a failed conversion the task reports, never a crash.
TEST_F(Img2StlDlgTest, NarrowPicturesBecomeModelsOrAReportedFailureInEveryShape)
{
    for (int shape = Plane; shape <= Seal; ++shape) {
        for (const QSize size : {QSize(1, 40), QSize(40, 1)}) {
            SCOPED_TRACE(testing::Message() << "shape " << shape << " " << size.width() << " x " << size.height());
            facade()->newProj();
            storeShape(shape);
            // Must exist before the dialog opens, because pressing OK starts the task and its
            // error could arrive before a later spy.
            QSignalSpy errored(tasks(), &TaskMgr::taskErrored);
            open(picture(size.width(), size.height()), [] {}, true);
            ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
            // The error comes from the task thread and may still be queued when the manager is no
            // longer busy; this delivers it before it is counted.
            QCoreApplication::processEvents();
            if (facade()->getModelCnt() == 1)
                continue;
            ASSERT_EQ(errored.count(), 1);
            const auto error = errored.at(0).at(1).value<TaskError>();
            EXPECT_EQ(error.code, TaskError::LoadAnaglyph);
            EXPECT_TRUE(error.message.startsWith(text(528))) << error.message.toStdString();
        }
    }
}

TEST_F(Img2StlDlgTest, CancelDropsThePictureAndTheNextShowsTheStoredSettings)
{
    storeShape(Plane);
    open(picture(200, 100), [&] {
        // Sphere and 9 are entered but cancelled. The second dialog must therefore show the stored
        // Plane and 4.0 and not what the fields last held.
        list("shape")->setCurrentIndex(Sphere);
        spin("maxThickness")->setValue(9);
    });
    EXPECT_TRUE(dlg->image().isNull());
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->m_img2stl.shape, Plane);
    open(picture(300, 100, QStringLiteral("other.png")), [&] {
        EXPECT_EQ(list("shape")->currentData().toInt(), Plane);
        EXPECT_DOUBLE_EQ(value("maxThickness"), 4.0);
    });
    EXPECT_EQ(facade()->getModelCnt(), 0);
}

TEST_F(Img2StlDlgTest, UnreadablePictureShowsTheErrorAndNoDialog)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    // A header that announces 30000 x 30000 pixels, with nothing behind it.
    QByteArray huge = png.left(29);
    // The kept 29 bytes are the 8-byte signature, a 4-byte length, the 4-byte chunk type and 13
    // bytes of header data. Width and height start at offset 16 with four bytes each, high byte
    // first; 0x7530 is 30000.
    huge.replace(16, 8, QByteArray::fromHex("0000753000007530"));
    // The sum covers the type and the data, 4 + 13 = 17 bytes from offset 12, and is appended high
    // byte first. It has to be recomputed, or the file would be turned down for its check sum and
    // not for what it announces.
    const quint32 crc = crc32(huge.mid(12, 17));
    for (int shift : {24, 16, 8, 0})
        huge.append(char((crc >> shift) & 0xFF));
    const std::pair<const char*, QByteArray> files[] = {
        {"truncated.png", png.left(png.size() / 2)},
        {"text.png", QByteArray("not a picture\n")},
        {"huge.png", huge},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        const QString path = write(QLatin1String(f.first), f.second.toStdString());
        ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
        dlg->onImageSelected(path);
        // The title and text below mean something only if a message box was in fact answered, so
        // the test stops here otherwise.
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(answer.title(), text(180));
        EXPECT_EQ(answer.text(), text(561) + " " + path);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(dlg->image().isNull());
    }
}

// OK while another task runs keeps the dialog and its picture and says why.
TEST_F(Img2StlDlgTest, OkWhileATaskRunsSaysSoAndKeepsThePicture)
{
    // Keeps the task manager occupied until release(). The manager is given its address, so the
    // test lets it finish before leaving the scope.
    HoldTask hold;
    ASSERT_TRUE(tasks()->doTask(&hold));
    QString said;
    bool keptOpen = false;
    bool pictureKept = false;
    // open() does not fit here, because a message box appears on top of the dialog. The inner
    // handler must be set before OK is clicked, as the click returns only once that box is closed.
    ModalAnswer answer([&](QWidget* w) {
        if (w != dlg.get())
            return false;
        ModalAnswer busy(ModalAnswer::press(QMessageBox::Ok));
        button(156)->click();
        EXPECT_TRUE(busy.answered());
        // The state is copied out before Cancel is pressed, since cancelling closes the dialog and
        // drops the picture.
        said = busy.text();
        keptOpen = dlg->isVisible();
        pictureKept = !dlg->image().isNull();
        button(150)->click();
        return true;
    });
    dlg->onImageSelected(picture(80, 60));
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(said, text(592));
    EXPECT_TRUE(keptOpen);
    EXPECT_TRUE(pictureKept);
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
    // With the held task over, a model here would mean that the refused OK had started a
    // conversion after all.
    EXPECT_EQ(facade()->getModelCnt(), 0);
}
