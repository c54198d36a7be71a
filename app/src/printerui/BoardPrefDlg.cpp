/*
 * Lets the user rename a connected printer and, where it applies, set the distance between its two
 * extruders. exec picks the connection, turns down one that cannot be edited and fills the fields
 * from the last data received; the signals of MultiComMgr then keep the distance fields current or
 * close the dialog. onOk compares the fields with that data and passes just the changed values to
 * send. Readiness is tested twice, here on the last status and again by the gated command, because
 * a printer can turn busy in between.
 */
#include "printerui/BoardPrefDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/ComGatedCmd.h"
#include "back/printer/ComQueryCmds.h"
#include "back/printer/ComSetExtruderDist.h"
#include "back/printer/ComSetName.h"
#include "back/printer/MultiComMgr.h"
#include "back/printer/StateWords.h"
#include "printerui/ConnectMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"
#include "widgets/FontPreset.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"
#include "widgets/FieldNote.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

// Handed to the gated command, for a printer that is no longer ready when the values are about to
// go out. kHeldBack serves the earlier test in onOk.
const TextId kRefusal{960};
const TextId kHeldBack{963};
const TextId kHeldName{964};
const TextId kHeldDistance{965};
QString text(int id) { return TextMgr::ts(TextId{id}); }

// The range is symmetric, so a distance may be negative; the step matches the single decimal
// shown.
void setupSpin(QDoubleSpinBox* spin, double limit)
{
    spin->setRange(-limit, limit);
    spin->setSingleStep(0.1);
    spin->setDecimals(1);
    spin->setSuffix(QStringLiteral("mm"));
    spin->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// A printer that is up reports a catalogue machine; before that there is no distance to set.
bool adjustableDistance(const ComInfo& info)
{
    // Needs exactly two tools and a catalogue entry that is not marked separatedExtruder. A
    // machine id missing from the catalogue gives false, which hides the fields.
    if (info.toolCount != 2)
        return false;
    for (const DatMachine& m : Singleton<DataMgr>::instance()->m_machines) {
        if (m.id == info.machineId)
            return !m.separatedExtruder;
    }
    return false;
}

// What the printer's board keeps is set only on a printer that reads ready.
bool readsReady(const ComStatus& status) { return status.state == 0 && StateWords::known(status); }

} // namespace

BoardPrefDlg::BoardPrefDlg(QWidget* parent)
    : ConfigDlg(parent), m_nameLbl(new QLabel), m_name(new QLineEdit), m_distLbl(new QLabel),
      m_xLbl(new QLabel(QStringLiteral("X "))), m_x(new ClampSpin), m_yLbl(new QLabel(QStringLiteral(", Y "))),
      m_y(new ClampSpin), m_tip(new QLabel), m_hideTip(new QCheckBox)
{
    m_name->setValidator(&m_validator);
    // X runs from -150.0 to 150.0mm, Y from -100.0 to 100.0mm.
    setupSpin(m_x, 150.0);
    setupSpin(m_y, 100.0);
    translate();
    setupLayout();
    connectEvent();
    // The signal connected above reports later changes only, so the present preset is applied by
    // hand.
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

void BoardPrefDlg::translate()
{
    setWindowTitle(text(17));
    m_nameLbl->setText(TextMgr::getAppendColon(TextId{491}));
    m_distLbl->setText(TextMgr::getAppendColon(TextId{490}));
    m_tip->setText(text(492));
    m_hideTip->setText(text(498));
}

void BoardPrefDlg::setupLayout()
{
    m_saveBtn.hide();
    m_tip->setWordWrap(true);
    auto* grid = new QGridLayout;
    grid->addWidget(m_nameLbl, 0, 0);
    // Spans the four columns that the row below uses for the X and Y labels and boxes.
    grid->addWidget(m_name, 0, 1, 1, 4);
    grid->addWidget(m_distLbl, 1, 0);
    grid->addWidget(m_xLbl, 1, 1);
    grid->addWidget(m_x, 1, 2);
    grid->addWidget(m_yLbl, 1, 3);
    grid->addWidget(m_y, 1, 4);
    auto* tip = new QVBoxLayout;
    tip->setSpacing(0);
    tip->addWidget(m_tip);
    tip->addWidget(m_hideTip);
    auto* content = new QVBoxLayout(&m_frame);
    content->addLayout(grid);
    content->addLayout(tip);
}

void BoardPrefDlg::connectEvent()
{
    connect(&m_okBtn, &QPushButton::clicked, this, [this] { onOk(); });
    connect(&m_cancelBtn, &QPushButton::clicked, this, &QWidget::close);
    // These signals come for all connections; each handler drops the ids that are not
    // m_connectionId.
    MultiComMgr* com = connections();
    connect(com, &MultiComMgr::connectStateChanged, this,
            [this](int id, bool connected) { onConnectStateChanged(id, connected); });
    connect(com, &MultiComMgr::datExtruderDistUpdated, this, [this](int id) { onUpdateDistState(id); });
    // A status report changes whether the fields are enabled and leaves their values alone, so an
    // entry survives a printer turning busy. A distance report does rewrite them.
    connect(com, &MultiComMgr::datStatusUpdated, this, [this](int id) { enableDistance(id); });
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
    connect(m_hideTip, &QCheckBox::stateChanged, this, [this](int state) { onHideRenameTipChanged(state); });
}

bool BoardPrefDlg::renameTipFor(int machineId)
{
    // Leaves the ids 0, 2, 3 and 6 to 13; a negative id or one from 14 up gets no tip.
    return machineId >= 0 && machineId < 14 && machineId != 1 && machineId != 4 && machineId != 5;
}

bool BoardPrefDlg::needShowRenameTip(int connectionId) const
{
    return renameTipFor(connections()->dat(connectionId).info.machineId);
}

// Returns 0, the same as a rejected dialog, whenever it does not open. -1 asks for the current
// connection, which ConnectMgr may first have to settle.
int BoardPrefDlg::exec(int connectionId)
{
    m_connectionId = connectionId;
    if (connectionId == -1) {
        if (!Singleton<ConnectMgr>::instance()->checkAndSetCurrent())
            return 0;
        // Read after the check above has succeeded, since that call may change which connection is
        // current.
        m_connectionId = connections()->getCurrentConnection();
    }
    // A card's request may arrive after its printer went.
    if (!connections()->isUp(m_connectionId))
        return 0;
    const ComDat& dat = connections()->dat(m_connectionId);
    if (dat.status.state == 7) {
        // Parented to the main window, because this dialog is not on screen yet.
        PlainText::information(Singleton<MainWndAid>::instance()->m_mainWnd, text(14), text(540),
                               QMessageBox::Ok);
        return 0;
    }
    m_name->setText(dat.info.name);
    const bool tip = needShowRenameTip(m_connectionId) && !Singleton<ConfigMgr>::instance()->hideBoardTip;
    m_tip->setVisible(tip);
    m_hideTip->setVisible(tip);
    // Shows or hides the distance row, so it has to precede adjustSize, which fits the window to
    // what is visible.
    onUpdateDistState(m_connectionId);
    adjustSize();
    return QDialog::exec();
}

void BoardPrefDlg::onUpdateDistState(int id)
{
    if (id != m_connectionId)
        return;
    const ComDat& dat = connections()->dat(id);
    const bool show = adjustableDistance(dat.info);
    // Without an adjustable distance the boxes keep old numbers, perhaps from another printer;
    // distanceChanged therefore tests the printer before it compares.
    if (show) {
        m_x->setValue(dat.extruderDist.x);
        m_y->setValue(dat.extruderDist.y);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_distLbl, m_xLbl, m_x, m_yLbl, m_y})
        w->setVisible(show);
    // Visible and enabled are separate: a busy printer with two tools shows its distance greyed.
    enableDistance(id);
}

// The fields follow the printer's state while the dialog stands: a distance is set only on a
// printer that reads ready.
void BoardPrefDlg::enableDistance(int id)
{
    if (id != m_connectionId)
        return;
    const ComDat& dat = connections()->dat(id);
    const bool ready = adjustableDistance(dat.info) && readsReady(dat.status);
    m_x->setEnabled(ready);
    m_y->setEnabled(ready);
}

void BoardPrefDlg::onOk()
{
    // The click that refused an entry as it left its field, or any while a field stands
    // refused: the note is its answer.
    if (FieldNote::refusedByThisClick(this) || FieldNote::refusedStill(this))
        return;
    // Trimming serves this test alone: a name of blanks is turned down, while any other is
    // compared and sent as typed.
    if (m_name->text().trimmed().isEmpty()) {
        PlainText::warning(this, text(37), text(543), QMessageBox::Ok);
        return;
    }
    const ComDat& dat = connections()->dat(m_connectionId);
    const bool rename = m_name->text() != dat.info.name;
    const bool redistance = distanceChanged();
    // With nothing changed the printer's state does not matter: send finds no command to put and
    // the dialog closes.
    if ((rename || redistance) && !readsReady(dat.status)) {
        tellHeldBack(rename, redistance);
        return;
    }
    send(rename, redistance);
    accept();
}

// A distance the user set stays in its fields when the printer turns busy and greys them.
bool BoardPrefDlg::distanceChanged() const
{
    const ComDat& dat = connections()->dat(m_connectionId);
    if (!adjustableDistance(dat.info))
        return false;
    // Compared with a tolerance, since a decimal like 1.2 may differ in its last binary digits
    // between the field and the printer's data. One step of 0.1 is far above it and counts as a
    // change.
    const double dx = std::fabs(m_x->value() - dat.extruderDist.x);
    const double dy = std::fabs(m_y->value() - dat.extruderDist.y);
    return dx >= 0.01 || dy > 0.01;
}

// One box names every value kept back; the dialog stays with them, for an OK once the printer
// reads ready.
void BoardPrefDlg::tellHeldBack(bool rename, bool redistance)
{
    QStringList held;
    if (rename)
        held << TextMgr::ts(kHeldName).arg(m_name->text());
    // Written with one decimal, as the fields show it.
    if (redistance)
        held << TextMgr::ts(kHeldDistance).arg(DblValidator::fieldText(m_x->value(), 1),
                                               DblValidator::fieldText(m_y->value(), 1));
    // The list is joined by the rules of the locale; in English two entries are linked by "and".
    // The status supplies the reason.
    const QString why = StateWords::refusal(kHeldBack, connections()->dat(m_connectionId).status,
                                            QLocale().createSeparatedList(held));
    PlainText::information(this, text(14), why, QMessageBox::Ok);
}

// Both go as one act, only to a printer that reads ready right before their bytes: the printer
// may have begun a job of its own since its last reading, and then one box tells why neither went.
void BoardPrefDlg::send(bool rename, bool redistance)
{
    std::vector<ComCmd*> cmds;
    if (rename)
        cmds.push_back(new ComSetName(m_name->text()));
    if (redistance)
        cmds.push_back(new ComSetExtruderDist(float(m_x->value()), float(m_y->value())));
    // Reached when OK is pressed without a change, so no empty gated command is put.
    if (cmds.empty())
        return;
    MultiComMgr* com = connections();
    // The list is moved away here, so the code below goes by the two flags and must not look at
    // cmds again.
    com->putCmd(m_connectionId, new ComGatedCmd(std::move(cmds), kRefusal));
    // Reads the value back after setting it, so the data this dialog compares with comes from the
    // printer and not from what was typed.
    if (rename)
        com->putCmd(m_connectionId, new ComGetInfo);
    if (redistance)
        com->putCmd(m_connectionId, new ComGetExtruderDist);
}

void BoardPrefDlg::onConnectStateChanged(int id, bool connected)
{
    // Without its connection the dialog has nothing to set, so it closes unsaved; a report of a
    // connection being made is ignored.
    if (id == m_connectionId && !connected)
        close();
}

void BoardPrefDlg::onFontSizeChanged(int size)
{
    static const std::array<int, 3> kWidths = {360, 540, 720};
    static const std::array<int, 3> kPaddings = {4, 6, 8};
    m_frame.setMinimumWidth(byPreset(kWidths, size));
    // Both tip widgets get the same style, and setupLayout leaves no spacing between them, so they
    // look like one grey block.
    const QString style = QStringLiteral("background-color:lightgray;padding:%1px;").arg(byPreset(kPaddings, size));
    m_tip->setStyleSheet(style);
    m_hideTip->setStyleSheet(style);
}

void BoardPrefDlg::onHideRenameTipChanged(int state)
{
    // Stored as soon as the box is ticked, so the choice stands even when the dialog is cancelled.
    // The tip itself stays until the next exec.
    Singleton<ConfigMgr>::instance()->hideBoardTip = state == Qt::Checked;
    ConfigMgr::syncGeneral();
}

void BoardPrefDlg::changeEvent(QEvent* e)
{
    // Renews the labels and the title; the typed name and distances are left as they are.
    if (e->type() == QEvent::LanguageChange)
        translate();
    ConfigDlg::changeEvent(e);
}
