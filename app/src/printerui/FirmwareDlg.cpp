/*
 * Lets the user pick a firmware image, read its note and start the task that flashes it. exec()
 * settles which board is meant and keeps it in m_devs; target() hands that pair to the firmware
 * scan, the task arguments and the closing message, so m_devs has to be set before scanFirmware()
 * runs. Filling the firmware list moves its current index, and that signal loads the note through
 * onFirmwareChanged(). onOk() starts the task and closes the window; the end of the task is
 * reported later by TaskMgr's taskFinished signal.
 */
#include "printerui/FirmwareDlg.h"

#include "back/ComUtils.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "online/FirmwareMgr.h"
#include "online/NotesSanitiser.h"
#include "online/WebLink.h"
#include "printerui/ConnectMgr.h"
#include "printerui/SerialPorts.h"
#include "utils/Utils.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QBoxLayout>
#include <QShowEvent>
#include <QTimerEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

#include <algorithm>
#include <iterator>

// onOk() gives TaskMgr the address of this object and then closes the dialog, so the task has to
// outlive that call.
TaskFirmware FirmwareDlg::s_firmwareTask;

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }
QWidget* mainWnd() { return Singleton<MainWndAid>::instance()->m_mainWnd; }
MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

constexpr int kSyncMs = 1000;
// Printers with these product ids restart on their own after an update.
const int kRebootPids[] = {-1, 1, 2, 3, 5, 10};

} // namespace

FirmwareDlg::FirmwareDlg(QWidget* parent) : ConfigDlg(parent)
{
    // The list holds this single entry, and exec() later writes the machine's name into it. Being
    // disabled, it keeps index 0, which is the index target() uses to read m_devs.
    m_machineList.addItem(QString());
    m_machineList.setEnabled(false);
    translate();
    setupLayout();
    connectEvent();
    // The signal reports only later changes, so the slot is called once by hand to give the intro
    // area its first size.
    onFontSizeChanged(uiState()->fontSize(), const_cast<int*>(uiState()->fontPixels()));
    m_timerId = startTimer(kSyncMs, Qt::CoarseTimer);
}

void FirmwareDlg::translate()
{
    setWindowTitle(text(35));
    m_machineLabel.setText(TextMgr::getAppendColon(TextId{70}));
    m_machineLabel.setToolTip(text(614));
    m_machineList.setToolTip(text(614));
    m_firmwareLabel.setText(TextMgr::getAppendColon(TextId{504}));
    m_serialLabel.setText(TextMgr::getAppendColon(TextId{207}));
    m_rescanBtn.setText(text(157));
}

void FirmwareDlg::setupLayout()
{
    m_saveBtn.hide();
    // A disabled list would otherwise draw the machine's name greyed.
    m_machineList.setStyleSheet(QStringLiteral("color:black"));
    // The note's label is given the viewport's width, so nothing needs scrolling sideways. The
    // vertical bar is permanent, which keeps that width the same for short and long notes.
    m_introArea.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_introArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(&m_serialLabel);
    serialRow->addWidget(&m_serialList, 1);
    serialRow->addWidget(&m_rescanBtn);
    auto* layout = new QVBoxLayout(&m_frame);
    layout->addLayout(Utils::newWgtsLayout(&m_machineLabel, &m_machineList, QBoxLayout::LeftToRight));
    layout->addLayout(Utils::newWgtsLayout(&m_firmwareLabel, &m_firmwareList, QBoxLayout::LeftToRight));
    layout->addLayout(serialRow);
    layout->addSpacing(4);
    layout->addWidget(&m_introArea);
}

void FirmwareDlg::connectEvent()
{
    connect(&m_firmwareList, SIGNAL(currentIndexChanged(int)), this, SLOT(onFirmwareChanged(int)));
    connect(&m_rescanBtn, SIGNAL(clicked()), this, SLOT(onScanSerial()));
    connect(&m_okBtn, SIGNAL(clicked()), this, SLOT(onOk()));
    connect(&m_cancelBtn, SIGNAL(clicked()), this, SLOT(close()));
    connect(Singleton<FirmwareMgr>::instance(), SIGNAL(firmwareDownloaded()), this,
            SLOT(onFirmwareDownloaded()));
    connect(Singleton<TaskMgr>::instance(), SIGNAL(taskFinished(TaskBase*)), this,
            SLOT(onFinished(TaskBase*)));
    connect(uiState(), SIGNAL(fontSizeChanged(int, int*, QObject*)), this,
            SLOT(onFontSizeChanged(int, int*)));
}

// Wraps the stored note in a paragraph whose lines are one and a half times the font's pixel size,
// in whole numbers: 14 gives 21px and 15 gives 22px.
QString FirmwareDlg::introParagraph() const
{
    return QStringLiteral("<p style='line-height:%1px'>%2</p>")
        .arg(QString::number(uiState()->fontPixels()[0] * 3 / 2), m_introHtml);
}

void FirmwareDlg::onFontSizeChanged(int size, int* pixels)
{
    if (size == 0)
        m_introArea.setFixedSize(450, 210);
    else if (size == 1)
        m_introArea.setFixedSize(625, 305);
    else
        m_introArea.setFixedSize(900, 420);
    // The area has no widget until onFirmwareChanged() has run once; the cast then gives null and
    // only the area's size is set. Afterwards the label is fitted to the new viewport, and a
    // loaded note is wrapped again for the new line height.
    if (auto* label = qobject_cast<QLabel*>(m_introArea.widget())) {
        if (!m_introHtml.isEmpty())
            label->setText(QStringLiteral("<p style='line-height:%1px'>%2</p>")
                               .arg(QString::number(pixels[0] * 3 / 2), m_introHtml));
        const QSize viewport = m_introArea.maximumViewportSize();
        label->setFixedWidth(viewport.width());
        label->setMinimumHeight(viewport.height());
    }
    m_relayout = true;
}

void FirmwareDlg::showEvent(QShowEvent* e)
{
    // Font and language changes only set the flag, so a hidden dialog is measured once when it
    // next appears, however many changes came before.
    if (m_relayout) {
        Utils::alignWgts(&m_machineLabel, &m_firmwareLabel, &m_serialLabel, nullptr);
        ConfigDlg::adjustSize();
        m_relayout = false;
    }
    ConfigDlg::showEvent(e);
}

void FirmwareDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        m_relayout = true;
    }
    ConfigDlg::changeEvent(e);
}

// The checks run from cheapest to most intrusive: a busy task manager ends the call first, then
// the user has to agree before the open connections are closed. Only after that is the board
// looked for and the list filled.
int FirmwareDlg::exec()
{
    if (Singleton<TaskMgr>::instance()->isBusy()) {
        PlainText::information(mainWnd(), text(14), text(592), QMessageBox::Ok);
        return 0;
    }
    const DatMachine machine = uiState()->machine();
    if (connections()->getConnectionCnt() != 0) {
        if (PlainText::question(mainWnd(), text(14), text(601), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return 0;
        if (!Singleton<ConnectMgr>::instance()->disconnectAll())
            return 0;
    }
    // A machine with extra product ids may show up under several, so the attached device decides
    // which one is used. With a single id there is nothing to decide, and the bus is not searched.
    if (!machine.extraPids.empty()) {
        if (!listDev(machine)) {
            PlainText::warning(mainWnd(), text(14), text(555).arg(machine.name), QMessageBox::Ok);
            return 0;
        }
    } else {
        m_devs = {qMakePair(machine.pid, machine.id)};
    }
    m_machineList.setItemText(0, machine.name);
    // Needs m_devs from the branch above, because target() reads the product and machine ids
    // there.
    scanFirmware();
    showSerialRow(machine.id == kSerialMachineId);
    ConfigDlg::adjustSize();
    return QDialog::exec();
}

// Takes the first attached device whose product id is the machine's own or one of its extra ones.
// With pid 3 and extraPids {7}, a device reporting 7 stores (7, machine.id). Without a match
// m_devs is left as it was and exec() gives up.
bool FirmwareDlg::listDev(const DatMachine& machine)
{
    std::vector<com::usb_dev> devs;
    Singleton<ComUtils>::instance()->listDev(devs);
    for (const com::usb_dev& dev : devs) {
        if (dev.pid == machine.pid || machine.extraPids.count(dev.pid)) {
            m_devs = {qMakePair(int(dev.pid), machine.id)};
            return true;
        }
    }
    return false;
}

QPair<int, int> FirmwareDlg::target() const
{
    const int index = m_machineList.currentIndex();
    // An index outside m_devs, as before the first exec(), gives (-1, -1) instead of reading past
    // the end.
    return index >= 0 && index < m_devs.size() ? m_devs[index] : qMakePair(-1, -1);
}

void FirmwareDlg::scanFirmware()
{
    m_firmwareList.clear();
    const QPair<int, int> dev = target();
    // m_firmwares has to be filled before the loop: adding the first item makes it current, which
    // calls onFirmwareChanged(0) at once. Entry i of the list stands for m_firmwares[i], and
    // onOk() relies on that match.
    Singleton<FirmwareMgr>::instance()->getFirmware(dev.second, dev.first, m_firmwares);
    for (const FirmwareInfo& info : m_firmwares)
        m_firmwareList.addItem(QFileInfo(info.image).completeBaseName());
}

void FirmwareDlg::onFirmwareChanged(int index)
{
    auto* label = new QLabel;
    m_introHtml.clear();
    // An index of -1, sent when the list is cleared, gives an empty file name. Opening it fails,
    // and the label stays blank.
    QFile file(index >= 0 && index < m_firmwares.size() ? m_firmwares[index].intro : QString());
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        // Text ends at the first zero byte, so whatever follows it in the file is dropped before
        // decoding.
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        // The note comes from a server: it is laid out only as rebuilt here.
        m_introHtml = NotesSanitiser::richText(QString::fromUtf8(bytes), NotesSanitiser::KeepWebLinks);
        label->setText(introParagraph());
    }
    label->setAlignment(Qt::AlignTop);
    label->setWordWrap(true);
    // The note comes from a server: its links go to the browser only when they are web addresses.
    label->setOpenExternalLinks(false);
    connect(label, &QLabel::linkActivated, this, &FirmwareDlg::onIntroLink);
    const QSize viewport = m_introArea.maximumViewportSize();
    label->setFixedWidth(viewport.width());
    label->setMinimumHeight(viewport.height());
    label->setStyleSheet(QStringLiteral("background-color:silver;padding:4px;"));
    // The scroll area takes ownership of the label and deletes the one it held, which is why a new
    // label is made on each change.
    m_introArea.setWidget(label);
}

void FirmwareDlg::onIntroLink(const QString& link) { WebLink::open(link); }

void FirmwareDlg::onScanSerial() { SerialPorts::fill(m_serialList); }

// The visibility set here is also what onOk() goes by when it decides whether a port must be
// chosen. Ports are scanned only when the row is shown.
void FirmwareDlg::showSerialRow(bool shown)
{
    m_serialLabel.setVisible(shown);
    m_serialList.setVisible(shown);
    m_rescanBtn.setVisible(shown);
    if (shown)
        onScanSerial();
}

void FirmwareDlg::onOk()
{
    if (m_firmwareList.currentIndex() < 0) {
        PlainText::warning(this, text(37), text(553), QMessageBox::Ok);
        return;
    }
    // isHidden() tells whether the row itself was hidden by showSerialRow(), so a port is demanded
    // only where one is used.
    if (!m_serialList.isHidden() && m_serialList.currentIndex() < 0) {
        PlainText::warning(this, text(37), text(554), QMessageBox::Ok);
        return;
    }
    if (PlainText::question(this, text(14), text(524), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QPair<int, int> dev = target();
    // USB machines get an empty port name.
    const QString port = dev.second == kSerialMachineId ? m_serialList.currentText() : QString();
    s_firmwareTask.setArgs(m_firmwares[m_firmwareList.currentIndex()].image, dev.first, port);
    Singleton<TaskMgr>::instance()->doTask(&s_firmwareTask);
    accept();
}

void FirmwareDlg::onFinished(TaskBase* task)
{
    // TaskMgr announces other kinds of task here too; those are ignored.
    if (!dynamic_cast<TaskFirmware*>(task))
        return;
    // The window is closed by now, but m_devs still holds the pair from exec(). A pid of 3 is in
    // kRebootPids and picks text 532, while 4 picks 533; target()'s fallback of -1 counts as
    // listed.
    const int pid = target().first;
    const bool reboot = std::find(std::begin(kRebootPids), std::end(kRebootPids), pid)
                        != std::end(kRebootPids);
    PlainText::information(mainWnd(), text(14), text(reboot ? 532 : 533), QMessageBox::Ok);
}

void FirmwareDlg::onFirmwareDownloaded()
{
    // A hidden dialog needs no rescan, since exec() does one on opening. In a visible one the list
    // is rebuilt, so the selection goes back to the first entry.
    if (isVisible())
        scanFirmware();
    PlainText::information(mainWnd(), text(14), text(531), QMessageBox::Ok);
}

void FirmwareDlg::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timerId) {
        ConfigDlg::timerEvent(e);
        return;
    }
    std::vector<int> ids;
    connections()->getConnections(ids);
    std::vector<com::usb_dev> devs;
    // A connection whose information cannot be read, or that is not over USB, is left out. The
    // list is handed on even when it is empty.
    for (int id : ids) {
        ComConnectionInfo info;
        if (connections()->getConnectionInfo(id, info) && info.usb)
            devs.push_back(info.dev);
    }
    Singleton<FirmwareMgr>::instance()->syncConnectedDevList(devs);
}

void FirmwareDlg::onMachineTypeChanged(int machineId)
{
    scanFirmware();
    showSerialRow(machineId == kSerialMachineId);
    m_frame.adjustSize();
}
