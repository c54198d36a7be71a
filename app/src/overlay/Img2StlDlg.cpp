/*
 * Lets the user choose the shape and sizes of a relief made from a picture, then hands both to a
 * background task. The rows are built once from kRows, and the chosen shape decides which of them
 * are shown. A selected image is loaded, the stored settings go into the fields, sizes are
 * proposed from its pixel counts and the machine's build volume, and the dialog runs modally.
 * While it is open, linked fields adjust each other, and guard flags keep the written field from
 * answering. OK stores the settings and starts the task; Cancel drops the picture.
 */
#include "overlay/Img2StlDlg.h"

#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "settings/ConfigMgr.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"
#include "widgets/PlainText.h"
#include "widgets/FieldNote.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>

// One instance serves every conversion, so its arguments may be replaced only while no task runs;
// onOk checks that first.
TaskLoadAnaglyph Img2StlDlg::s_loadAnaglyphTask;

namespace {

constexpr unsigned kAllShapes = 0x3F;
// Builds the bit mask that onShapeChanged tests: bit n stands for shape n, so shapes({0, 5}) is 1
// + 32 = 33.
constexpr unsigned shapes(std::initializer_list<int> list)
{
    unsigned mask = 0;
    for (int s : list)
        mask |= 1u << s;
    return mask;
}

// One row of the content frame: its label, the field's name, and for number fields the
// range and step; the shapes it is shown for. A list has no range.
struct RowSpec
{
    int text;
    const char* name;
    double min;
    double max;
    double step;
    unsigned shownFor;
};

// The entries must stand in the order of enum Row, since both are indexed by the same number. A
// maximum above 0 makes the row a number field, a maximum of 0 a list.
const RowSpec kRows[] = {
    {451, "shape", 0, 0, 0, kAllShapes},
    {458, "mode", 0, 0, 0, kAllShapes},
    {461, "equatorialDiameter", 10, 300, 10, shapes({1})},
    {462, "baseThickness", 0.01, 10, 0.5, kAllShapes & ~shapes({5})},
    {463, "maxThickness", 1, 20, 1, kAllShapes & ~shapes({5})},
    {464, "patternThickness", 0.5, 10, 0.5, shapes({5})},
    {465, "topThickness", 0.5, 10, 0.5, shapes({4})},
    {466, "bottomThickness", 0.5, 10, 0.5, shapes({3})},
    {467, "width", 10, 300, 10, shapes({0, 5})},
    {468, "depth", 10, 300, 10, shapes({0, 5})}, // range set by the plane rule
    {469, "height", 10, 300, 10, shapes({2, 3, 4, 5})},
    {470, "topDiameter", 1, 300, 10, shapes({2, 3, 4})},
    {471, "bottomDiameter", 1, 300, 10, shapes({2, 3, 4})},
    {472, "enableEllipsoid", 0, 0, 0, shapes({1})},
};

// Shape list order: its text and the relief kind the mesh builder knows it by.
struct ShapeSpec
{
    int text;
    int reliefType;
};
// The position here is the value the shape list carries, the settings store and the masks in kRows
// use. It differs from the relief kind: the sphere is entry 1 but kind 5, the seal entry 5 but
// kind 4. Reordering the entries would change the meaning of stored settings.
const ShapeSpec kShapes[] = {{452, 0}, {453, 5}, {454, 1}, {455, 2}, {456, 3}, {457, 4}};
enum Shape
{
    Plane = 0,
    Sphere = 1,
    Canister = 3,
    Lamp = 4,
    Seal = 5
};

// Taken as written: the proposed sizes are the ones users know.
constexpr float kPi = 3.1416f;
// Base thickness stays within this share of the maximum thickness.
constexpr double kBaseShare = 0.75;

QString text(int id) { return TextMgr::ts(TextId{id}); }

void selectData(QComboBox* list, const QVariant& data)
{
    // findData gives -1 for a value the list lacks; the first entry is then chosen, so a list
    // never ends up without a selection.
    list->setCurrentIndex(std::max(0, list->findData(data)));
}

} // namespace

Img2StlDlg::Img2StlDlg(QWidget* parent) : ConfigDlg(parent)
{
    for (int row = 0; row < RowCount; ++row) {
        const RowSpec& spec = kRows[row];
        m_labels[row] = new QLabel;
        // This test fixes the widget type that spin() and list() later cast to without a check.
        if (spec.max > 0) {
            auto* field = new ClampSpin;
            field->init(spec.min, spec.max, spec.step, 2, QStringLiteral("mm"));
            m_fields[row] = field;
        } else
            m_fields[row] = new QComboBox;
        m_fields[row]->setObjectName(QString::fromLatin1(spec.name));
    }
    // Entries are added without text because translate() fills them in by index. It must therefore
    // run after them, and the order of the true and false entries must match its texts.
    for (int s = 0; s < int(std::size(kShapes)); ++s)
        list(RowShape)->addItem(QString(), s);
    list(RowMode)->addItem(QString(), true);
    list(RowMode)->addItem(QString(), false);
    list(RowEllipsoid)->addItem(QString(), true);
    list(RowEllipsoid)->addItem(QString(), false);
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    // No picture is loaded yet, so this call only shows the rows of the first shape.
    m_initialising = true;
    onShapeChanged();
    m_initialising = false;
}

// Valid only for rows whose maximum in kRows is above 0; the others hold a QComboBox, and the cast
// would not notice.
QDoubleSpinBox* Img2StlDlg::spin(Row row) const { return static_cast<QDoubleSpinBox*>(m_fields[row]); }

QComboBox* Img2StlDlg::list(Row row) const { return static_cast<QComboBox*>(m_fields[row]); }

int Img2StlDlg::shape() const { return list(RowShape)->currentData().toInt(); }

void Img2StlDlg::translate()
{
    setWindowTitle(text(13));
    for (int row = 0; row < RowCount; ++row)
        m_labels[row]->setText(TextMgr::getAppendColon(TextId{kRows[row].text}));
    for (int s = 0; s < int(std::size(kShapes)); ++s)
        list(RowShape)->setItemText(s, text(kShapes[s].text));
    list(RowMode)->setItemText(0, text(459));
    list(RowMode)->setItemText(1, text(460));
    list(RowEllipsoid)->setItemText(0, text(443));
    list(RowEllipsoid)->setItemText(1, text(444));
}

void Img2StlDlg::setupLayout()
{
    m_saveBtn.hide();
    auto* rows = new QVBoxLayout(&m_frame);
    for (int row = 0; row < RowCount; ++row)
        rows->addLayout(Utils::newWgtsLayout(m_labels[row], m_fields[row], QBoxLayout::LeftToRight));
}

void Img2StlDlg::connectEvent()
{
    bindToMode();
    connect(&m_okBtn, &QPushButton::clicked, this, &Img2StlDlg::onOk);
    connect(&m_cancelBtn, &QPushButton::clicked, this, &Img2StlDlg::onCancel);
    connect(list(RowShape), qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Img2StlDlg::onShapeChanged);
    const auto changed = qOverload<double>(&QDoubleSpinBox::valueChanged);
    connect(spin(RowBase), changed, this, &Img2StlDlg::onThicknessChanged);
    connect(spin(RowMax), changed, this, &Img2StlDlg::onThicknessChanged);
    connect(spin(RowWidth), changed, this, &Img2StlDlg::onPlaneSizeChanged);
    connect(spin(RowDepth), changed, this, &Img2StlDlg::onPlaneSizeChanged);
    // The diameter fields have no such connection: they can be changed freely, until the next
    // change of height sets them again.
    connect(spin(RowHeight), changed, this, &Img2StlDlg::onConeSizeChanged);
    // Queued: the modal loop must not run inside the file-open call.
    connect(Singleton<LoadDlgMgr>::instance(), &LoadDlgMgr::imageSelected, this,
            &Img2StlDlg::onImageSelected, Qt::QueuedConnection);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
}

void Img2StlDlg::onImageSelected(const QString& fileName)
{
    // A failed load leaves m_image null, and the size methods do nothing while it is.
    if (!m_image.load(fileName)) {
        PlainText::critical(this, text(180), QStringLiteral("%1 %2").arg(text(561), fileName),
                            QMessageBox::Ok);
        return;
    }
    m_fileName = fileName;
    const CfgImg2Stl& stored = Singleton<ConfigMgr>::instance()->m_img2stl;
    // Choosing the stored shape now only switches the rows. The sizes wait for applyDefaults
    // below, because the sphere's proposal reads the maximum thickness, which is not yet restored
    // here.
    m_initialising = true;
    selectData(list(RowShape), stored.shape);
    m_initialising = false;
    selectData(list(RowMode), stored.darkBulge);
    spin(RowBase)->setValue(stored.baseThickness);
    spin(RowMax)->setValue(stored.maxThickness);
    spin(RowPattern)->setValue(stored.patternThickness);
    spin(RowBottomSolid)->setValue(stored.bottomThickness);
    spin(RowTopSolid)->setValue(stored.topThickness);
    selectData(list(RowEllipsoid), stored.enableEllipsoid);
    applyDefaults(shape());
    exec();
}

void Img2StlDlg::applyDefaults(int shape)
{
    // The tube, canister and lamp shade share the last branch.
    if (shape == Plane || shape == Seal)
        setPlaneDef();
    else if (shape == Sphere)
        setSphereDef();
    else
        setConeDef();
}

void Img2StlDlg::onShapeChanged()
{
    const int current = shape();
    if (!m_initialising)
        applyDefaults(current);
    for (int row = 0; row < RowCount; ++row) {
        const bool shown = kRows[row].shownFor & (1u << current);
        m_labels[row]->setVisible(shown);
        m_fields[row]->setVisible(shown);
    }
    ConfigDlg::adjustSize();
}

void Img2StlDlg::setPlaneDef()
{
    if (m_image.isNull())
        return;
    const DatMachine& machine = Singleton<UiStateMgr>::instance()->machine();
    const float w = float(m_image.width());
    const float h = float(m_image.height());
    // Scales are in millimetres per pixel; this is the largest at which both sides stay within the
    // machine's frame.
    const float fit = std::min(machine.frameSizeX / w, machine.frameSizeY / h);
    // The usual pitch gives way to the frame, or grows until the shorter side measures 32 mm. On a
    // 200 x 200 frame, 2000 x 1000 pixels get 0.1 and become 200 x 100 mm; 100 x 50 pixels get
    // 0.64 and become 64 x 32 mm.
    const float scale = m_pixelPitch > fit ? fit : std::max({m_pixelPitch, 32 / w, 32 / h});
    m_planeGuard = true;
    QDoubleSpinBox* width = spin(RowWidth);
    // The depth takes the width's range times the picture's ratio, so that either field can follow
    // the other to its ends: 10 to 300 becomes 5 to 150 for a picture twice as wide as high. It is
    // set before the values, or the old range could clamp the new depth.
    spin(RowDepth)->setRange(width->minimum() * h / w, width->maximum() * h / w);
    width->setValue(w * scale);
    spin(RowDepth)->setValue(h * scale);
    spin(RowHeight)->setValue(50);
    m_planeGuard = false;
}

void Img2StlDlg::setSphereDef()
{
    if (m_image.isNull())
        return;
    const DatMachine& machine = Singleton<UiStateMgr>::instance()->machine();
    const float w = float(m_image.width());
    const float room = std::min({machine.frameSizeX, machine.frameSizeY, machine.frameSizeZ});
    // The picture wrapped once round the equator, with its relief, fits the build volume.
    const float limit = (room - 2 * float(spin(RowMax)->value())) * kPi / w;
    // The lower bound gives a diameter of 157.08 / 3.1416 = 50 mm. With 200 mm of room and a
    // maximum thickness of 5, a picture 4000 pixels wide is held to 190 mm, one of 2000 keeps 0.2
    // and gets about 127 mm, and one of 500 is enlarged to 50 mm.
    const float scale = m_pixelPitch > limit ? limit : std::max(m_pixelPitch, 157.08f / w);
    spin(RowEquatorDia)->setValue(w * scale / kPi);
}

void Img2StlDlg::setConeDef()
{
    if (m_image.isNull())
        return;
    const float h = float(m_image.height());
    const float fit = Singleton<UiStateMgr>::instance()->machine().frameSizeZ / h;
    // Only the height is fitted to the machine, and it is proposed as at least 10 mm: 20 pixels
    // get 0.5 instead of 0.2.
    const float scale = m_pixelPitch > fit ? fit : std::max(m_pixelPitch, 10 / h);
    // Without the guard, setting the height would work out the diameters a second time, from the
    // field's rounded value.
    m_coneGuard = true;
    spin(RowHeight)->setValue(h * scale);
    setDiameters(scale);
    m_coneGuard = false;
}

// The picture's width is the circumference; a lamp shade narrows towards its top.
void Img2StlDlg::setDiameters(float scale)
{
    // 500 pixels at 0.2 are 100 mm around, a diameter of 31.83 mm; a lamp shade gets 25.46 at the
    // top and 38.20 at the bottom.
    const float around = float(m_image.width()) * scale / kPi;
    const bool lamp = shape() == Lamp;
    spin(RowTopDia)->setValue(lamp ? around * 0.8f : around);
    spin(RowBottomDia)->setValue(lamp ? around * 1.2f : around);
}

// The field last given a value leads: the other follows it for as long as it asks, and then
// shows the value it was given again. The field written here does not answer back.
void Img2StlDlg::onThicknessChanged()
{
    if (m_thicknessGuard)
        return;
    auto* base = static_cast<ClampSpin*>(spin(RowBase));
    auto* max = static_cast<ClampSpin*>(spin(RowMax));
    m_thicknessGuard = true;
    // A maximum of 4 limits the base to 3, and a base of 3 asks for a maximum of at least 4.
    if (sender() == max)
        base->follow(base->minimum(), max->value() * kBaseShare, text(kRows[RowMax].text), false);
    else
        max->follow(base->value() / kBaseShare, max->maximum(), text(kRows[RowBase].text), false);
    m_thicknessGuard = false;
}

void Img2StlDlg::onPlaneSizeChanged()
{
    if (m_planeGuard || m_image.isNull())
        return;
    const double ratio = double(m_image.height()) / m_image.width();
    // The written field rounds its value; without the guard it would signal back and could shift
    // the number just typed.
    m_planeGuard = true;
    if (sender() == spin(RowWidth))
        spin(RowDepth)->setValue(spin(RowWidth)->value() * ratio);
    else
        spin(RowWidth)->setValue(spin(RowDepth)->value() / ratio);
    m_planeGuard = false;
}

void Img2StlDlg::onConeSizeChanged()
{
    if (m_coneGuard || m_image.isNull())
        return;
    m_coneGuard = true;
    // Height over pixel rows is the scale: 40 mm for 200 rows gives 0.2, which the diameters then
    // share.
    setDiameters(float(spin(RowHeight)->value()) / float(m_image.height()));
    m_coneGuard = false;
}

void Img2StlDlg::storeSettings()
{
    // Width, depth, height and diameters are not stored, as applyDefaults proposes them anew for
    // each picture.
    CfgImg2Stl& stored = Singleton<ConfigMgr>::instance()->m_img2stl;
    stored.shape = shape();
    stored.baseThickness = spin(RowBase)->value();
    stored.maxThickness = spin(RowMax)->value();
    stored.patternThickness = spin(RowPattern)->value();
    stored.darkBulge = list(RowMode)->currentData().toBool();
    stored.enableEllipsoid = list(RowEllipsoid)->currentData().toBool();
    // Each is stored only while its shape is chosen.
    if (spin(RowTopSolid)->isVisibleTo(this))
        stored.topThickness = spin(RowTopSolid)->value();
    else if (spin(RowBottomSolid)->isVisibleTo(this))
        stored.bottomThickness = spin(RowBottomSolid)->value();
    ConfigMgr::syncImg2Stl();
}

void Img2StlDlg::onOk()
{
    // The click that refused an entry as it left its field: the note is its answer.
    if (FieldNote::refusedByThisClick(this))
        return;
    if (modeLeft())
        return;
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    // Checked before the picture goes to the task: a refused task would lose it.
    if (tasks->isBusy()) {
        PlainText::information(this, text(14), text(592), QMessageBox::Ok);
        return;
    }
    storeSettings();
    // Every field is passed on, including those hidden for the current shape.
    graph::AnaglyphParam param;
    param.type = kShapes[shape()].reliefType;
    param.width = float(spin(RowWidth)->value());
    param.depth = float(spin(RowDepth)->value());
    param.height = float(spin(RowHeight)->value());
    // The relief gets what the base leaves of the maximum: 4 less 3 is 1 mm.
    param.reliefHeight = float(spin(RowMax)->value() - spin(RowBase)->value());
    param.patternThickness = float(spin(RowPattern)->value());
    param.baseThickness = float(spin(RowBase)->value());
    param.topThickness = float(spin(RowTopSolid)->value());
    param.bottomThickness = float(spin(RowBottomSolid)->value());
    param.pixelSize = m_pixelPitch;
    param.topDiameter = float(spin(RowTopDia)->value());
    param.bottomDiameter = float(spin(RowBottomDia)->value());
    param.radius = float(spin(RowEquatorDia)->value() * 0.5);
    param.mapMode = list(RowEllipsoid)->currentData().toBool() ? graph::AMM_ELLIPSOID : graph::AMM_STRETCH;
    param.darkBulge = list(RowMode)->currentData().toBool();
    s_loadAnaglyphTask.setArgs(m_image, m_fileName, param);
    tasks->doTask(&s_loadAnaglyphTask);
    accept();
}

void Img2StlDlg::onCancel()
{
    // Frees the pixels; until another picture loads, the size methods return at their null check.
    m_image = QImage();
    close();
}

void Img2StlDlg::onFontSizeChanged(int size)
{
    m_frame.setMinimumWidth(dialogMinWidth(size));
    // Aligning the labels is left to the next showEvent, which clears the flag.
    m_adjustOnShow = true;
}

void Img2StlDlg::showEvent(QShowEvent* e)
{
    if (m_adjustOnShow) {
        // A row added to enum Row and kRows needs its label here too, before the closing nullptr.
        Utils::alignWgts(m_labels[0], m_labels[1], m_labels[2], m_labels[3], m_labels[4],
                         m_labels[5], m_labels[6], m_labels[7], m_labels[8], m_labels[9],
                         m_labels[10], m_labels[11], m_labels[12], m_labels[13], nullptr);
        ConfigDlg::adjustSize();
        m_adjustOnShow = false;
    }
    ConfigDlg::showEvent(e);
}

void Img2StlDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        // New texts have other widths, so the labels must be aligned again.
        m_adjustOnShow = true;
    }
    ConfigDlg::changeEvent(e);
}
