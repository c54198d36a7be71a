#include "printerui/MStatusWgt.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/ComControlCmds.h"
#include "back/printer/ComQueryCmds.h"
#include "back/printer/MultiComMgr.h"
#include "back/printer/StateWords.h"
#include "printerui/ConnectMgr.h"
#include "printerui/StatusImages.h"
#include "printerui/TaskAbortMgr.h"
#include "settings/DataMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/FittedLabel.h"
#include "widgets/FontPreset.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"
#include "widgets/UnitText.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <vector>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
QString text(int id) { return TextMgr::ts(TextId{id}); }
QString colon(int id) { return TextMgr::getAppendColon(TextId{id}); }
QWidget* mainWindow() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

ImgPushBtn* makeBtn(const char* base)
{
    initStatusImages();
    return new ImgPushBtn(16, 16, statusImage(base), statusImage(base, "Press"), statusImage(base, "Hover"),
                          QString());
}

const QColor kTint(15, 100, 180, 128);

// The printer reports only catalogue machines once it is up; before its information
// arrived the record holds none, and then there is no platform to show.
bool hasHeatedPlatform(int machineId)
{
    for (const DatMachine& m : Singleton<DataMgr>::instance()->m_machines) {
        if (m.id == machineId)
            return m.heatedPlatform;
    }
    return false;
}

// Numbers in the locale's digits, as the fields write them.
QString number(int value) { return DblValidator::fieldText(value, 0); }

QString tempText(int current, int target)
{
    const QString value = target != 0 ? QStringLiteral("%1/%2").arg(number(current), number(target)) : number(current);
    return value + text(0);
}

// Another printer's card would read as this one's: the same name, or none read yet on both.
// Where one shares its address too, the port tells them apart.
struct Likeness
{
    bool alike = false;
    bool sameAddress = false;
};

Likeness likenessOf(int id)
{
    std::vector<int> up;
    connections()->getUpConnections(up);
    ComConnectionInfo own;
    connections()->getConnectionInfo(id, own);
    Likeness found;
    for (const int other : up) {
        ComConnectionInfo where;
        if (other == id || connections()->dat(other).info.name != connections()->dat(id).info.name
            || !connections()->getConnectionInfo(other, where))
            continue;
        found.alike = true;
        found.sameAddress = found.sameAddress || (!own.usb && !where.usb && where.address == own.address);
    }
    return found;
}

// The printer as the boxes about it name it. Two USB printers of one kind share the product's
// name there: the serial number, or else the place on the bus, tells them apart.
QString distinctName(int id, bool withPort)
{
    ComConnectionInfo where;
    connections()->getConnectionInfo(id, where);
    const QString described = MultiComMgr::describe(where, connections()->dat(id).info.name, withPort);
    if (!where.usb)
        return described;
    const QString serial = QString::fromUtf8(where.dev.serial_number);
    return serial.isEmpty()
               ? text(911).arg(described, number(where.dev.bus_number), number(where.dev.device_address))
               : text(910).arg(described, serial);
}

} // namespace

MStatusWgt::MStatusWgt(int id, QWidget* parent)
    : QWidget(parent), m_name(new FittedLabel), m_editBtn(makeBtn("edit")), m_stateLbl(new QLabel),
      m_state(new QLabel), m_t0Lbl(new QLabel), m_t0(new QLabel), m_t1Lbl(new QLabel), m_t1(new QLabel),
      m_bedLbl(new QLabel), m_bed(new QLabel), m_progressLbl(new QLabel), m_progress(new QLabel),
      m_ctrlLbl(new QLabel), m_pauseBtn(makeBtn("pause")), m_continueBtn(makeBtn("continue")),
      m_abortBtn(makeBtn("abort")), m_setCurrentBtn(new QPushButton), m_disconnectBtn(new QPushButton), m_id(id)
{
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize(), const_cast<int*>(uiState()->fontPixels()));
    onInfoUpdated(m_id);
    onPrintInfoUpdated(m_id);
    onStatusUpdated(m_id);
    onTempUpdated(m_id);
    m_setCurrentBtn->setEnabled(!isCurrent());
}

bool MStatusWgt::isCurrent() const { return connections()->getCurrentConnection() == m_id; }

void MStatusWgt::translate()
{
    m_stateLbl->setText(colon(177));
    m_t0Lbl->setText(colon(connections()->dat(m_id).info.toolCount == 2 ? 186 : 185));
    m_t1Lbl->setText(colon(187));
    m_bedLbl->setText(colon(188));
    m_progressLbl->setText(colon(189));
    m_ctrlLbl->setText(colon(190));
    m_setCurrentBtn->setText(text(158));
    m_disconnectBtn->setText(text(153));
    m_pauseBtn->setToolTip(text(191));
    m_continueBtn->setToolTip(text(192));
    updatePrintStatus();
}

void MStatusWgt::setupLayout()
{
    auto* grid = new QGridLayout(this);
    auto* header = new QHBoxLayout;
    // The name widens no card: it takes the room the card's rows give it beside the pencil,
    // shortened in the middle where it needs more, as the status bar shortens names, and is told
    // whole in its tooltip.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_name, 1);
    header->addStretch(0);
    header->addWidget(m_editBtn);
    grid->addLayout(header, 0, 0, 1, 2);
    QLabel* const rows[][2] = {{m_stateLbl, m_state}, {m_t0Lbl, m_t0}, {m_t1Lbl, m_t1}, {m_bedLbl, m_bed},
                               {m_progressLbl, m_progress}};
    int row = 1;
    for (const auto& r : rows) {
        grid->addWidget(r[0], row, 0);
        grid->addWidget(r[1], row, 1);
        ++row;
    }
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(m_pauseBtn);
    controls->addWidget(m_continueBtn);
    controls->addWidget(m_abortBtn);
    controls->addStretch(1);
    grid->addWidget(m_ctrlLbl, 6, 0);
    grid->addLayout(controls, 6, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_setCurrentBtn);
    buttons->addWidget(m_disconnectBtn);
    buttons->addStretch(1);
    grid->addLayout(buttons, 7, 0, 1, 2);
}

void MStatusWgt::connectEvent()
{
    MultiComMgr* com = connections();
    connect(com, &MultiComMgr::datInfoUpdated, this, [this](int id) {
        onInfoUpdated(id);
        updateTitle();
    });
    // Another card come or gone may make this one read like it, or alone again.
    connect(com, &MultiComMgr::connectStateChanged, this, [this] { updateTitle(); });
    connect(com, &MultiComMgr::datPrintInfoUpdated, this, [this](int id) { onPrintInfoUpdated(id); });
    connect(com, &MultiComMgr::datStatusUpdated, this, [this](int id) { onStatusUpdated(id); });
    connect(com, &MultiComMgr::datTempUpdated, this, [this](int id) { onTempUpdated(id); });
    connect(uiState(), &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    for (ImgPushBtn* b : {m_pauseBtn, m_continueBtn, m_abortBtn})
        connect(b, &ImgPushBtn::clicked, this, [this, b] { onCtrlPrint(b); });
    connect(com, &MultiComMgr::currentConnectionChanged, this, [this](int id) {
        m_setCurrentBtn->setEnabled(id != m_id);
        update();
    });
    connect(m_editBtn, &ImgPushBtn::clicked, this,
            [this] { emit Singleton<MainWndAid>::instance()->execOnBoardPref(m_id); });
    connect(m_setCurrentBtn, &QPushButton::clicked, this, [this] { connections()->setCurrentConnection(m_id); });
    // Queued: the disconnect deletes this card.
    connect(m_disconnectBtn, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(Singleton<ConnectMgr>::instance(), "disconnect", Qt::QueuedConnection,
                                  Q_ARG(int, m_id));
    });
}

// A print file held selected is cleared by the printer's own stop, the one the card offers.
void MStatusWgt::updatePrintStatus()
{
    const ComStatus& status = connections()->dat(m_id).status;
    m_state->setText(StateWords::label(status));
    m_abortBtn->setToolTip(text(status.state == ComGetStatus::kSelected ? 877 : 193));
}

void MStatusWgt::onInfoUpdated(int id)
{
    if (id != m_id)
        return;
    const ComInfo& info = connections()->dat(m_id).info;
    m_t0Lbl->setText(colon(info.toolCount == 2 ? 186 : 185));
    m_t0Lbl->setVisible(info.toolCount != 0);
    m_t0->setVisible(info.toolCount != 0);
    m_t1Lbl->setVisible(info.toolCount == 2);
    m_t1->setVisible(info.toolCount == 2);
    const bool platform = hasHeatedPlatform(info.machineId);
    m_bedLbl->setVisible(platform);
    m_bed->setVisible(platform);
}

// A card reads as its printer's name alone while no other reads the same; then each tells where
// its printer is, as the boxes its buttons open name it.
void MStatusWgt::updateTitle()
{
    const Likeness likeness = likenessOf(m_id);
    const QString title =
        likeness.alike ? distinctName(m_id, likeness.sameAddress) : connections()->dat(m_id).info.name;
    m_name->setNamed(FittedLabel::Text{QStringLiteral("%1"), {title}});
    // What tells the printer apart widens the card, as far as the column lets it; a name alone
    // does not.
    m_name->setSizePolicy(likeness.alike ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MStatusWgt::onPrintInfoUpdated(int id)
{
    if (id == m_id)
        m_progress->setText(number(connections()->dat(m_id).printInfo.percent) + UnitText::percent());
}

void MStatusWgt::onStatusUpdated(int id)
{
    if (id != m_id)
        return;
    const int state = connections()->dat(m_id).status.state;
    const bool printing = state == 4 || state == 5 || state == 6;
    // A print selected and not begun: nothing to pause or count yet, but a stop clears it.
    const bool stoppable = printing || state == ComGetStatus::kSelected;
    for (QWidget* w : std::initializer_list<QWidget*>{m_progressLbl, m_progress})
        w->setVisible(printing);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ctrlLbl, m_abortBtn})
        w->setVisible(stoppable);
    m_pauseBtn->setVisible(printing && state != 4);
    m_continueBtn->setVisible(state == 4);
    // A state that could not be read, or read as nothing known, leaves the values beside it
    // greyed: none of them is known to tell a live state.
    const bool live = StateWords::known(connections()->dat(m_id).status);
    for (QWidget* w : std::initializer_list<QWidget*>{m_t0, m_t1, m_bed, m_progress})
        w->setEnabled(live);
    updatePrintStatus();
}

void MStatusWgt::onTempUpdated(int id)
{
    if (id != m_id)
        return;
    const ComTemp& t = connections()->dat(m_id).temp;
    m_t0->setText(tempText(t.t0, t.t0Target));
    m_t1->setText(tempText(t.t1, t.t1Target));
    m_bed->setText(tempText(t.bed, t.bedTarget));
}

void MStatusWgt::onFontSizeChanged(int size, int* pixels)
{
    m_name->setStyleSheet(QStringLiteral("font-size:%1px;font:bold;").arg(pixels[2]));
    static const std::array<int, 3> kButtonSizes = {16, 24, 32};
    const int side = byPreset(kButtonSizes, size);
    for (ImgPushBtn* b : {m_editBtn, m_pauseBtn, m_continueBtn, m_abortBtn})
        b->setFixedSize(side, side);
    onInfoUpdated(m_id);
    updateTitle();
}

void MStatusWgt::dropLater()
{
    m_dropped = true;
    hide();
    if (!m_asking)
        deleteLater();
}

// The abort concerns this card's printer alone: whatever task runs meanwhile (a slicing, an
// upload to another printer) goes on.
bool MStatusWgt::askAbort()
{
    m_asking = true;
    const auto answer =
        PlainText::box(QMessageBox::Warning, mainWindow(), text(37), TaskAbortMgr::stopQuestion(m_id),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    m_asking = false;
    if (!m_dropped)
        return answer == QMessageBox::Yes;
    // The printer went while the question was open: there is nobody to tell.
    deleteLater();
    return false;
}

void MStatusWgt::onCtrlPrint(ImgPushBtn* sender)
{
    ComCmd* cmd = nullptr;
    if (sender == m_pauseBtn)
        cmd = new ComPausePrint;
    else if (sender == m_continueBtn)
        cmd = new ComContinuePrint;
    else if (askAbort())
        Singleton<TaskAbortMgr>::instance()->stopPrint(m_id);
    if (cmd)
        connections()->putCmd(m_id, cmd);
}

void MStatusWgt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isCurrent()) {
        painter.fillRect(rect(), kTint);
        return;
    }
    painter.setPen(QPen(QColor(QStringLiteral("#0263b7")), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(kTint);
    painter.drawRect(1, 1, width() - 2, height() - 2);
}

void MStatusWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
