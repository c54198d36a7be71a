/*
 * Lets the user pick a printer, opens the connection and waits in a nested event loop until the
 * attempt has ended. A scan thread lists the USB and Wi-Fi devices; when it finishes, its lists
 * are copied here and shown in the same order, so that a selected row leads back to its device.
 * Connecting takes either that row or the typed address, hands it to MultiComMgr, and blocks until
 * connectFinished arrives with the id held in m_attemptId. The mode box decides which of the two
 * sets of widgets is in view, and automatic mode starts a scan by itself.
 */
#include "printerui/ConnectDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "settings/ConfigMgr.h"
#include "utils/Utils.h"
#include "widgets/PlainText.h"
#include "widgets/ScreenFit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

// Both values are the mode box's item data and are also stored as connectMode in the settings, so
// renumbering them would change what a saved setting means.
constexpr int kAutomatic = 0;
constexpr int kNetwork = 1;

QString text(int id) { return TextMgr::ts(TextId{id}); }

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

// A text field of a device record, which need not end within the field.
template <size_t N>
QString fieldText(const char (&field)[N])
{
    // The length stops at N, so a field filled to its last byte with no terminator is not read
    // past its end.
    return QString::fromUtf8(field, static_cast<int>(qstrnlen(field, N)));
}

// The printer itself chose these names: in the list they only show.
template <size_t N>
QString shownField(const char (&field)[N])
{
    return PlainText::shown(fieldText(field));
}

QString usbRow(const com::usb_dev& dev) { return QStringLiteral("USB: %1").arg(shownField(dev.product)); }

QString networkRow(const com::wifi_dev& dev)
{
    const QString name = shownField(dev.name);
    const QString ip = shownField(dev.ip);
    // The two-argument arg() fills both places in one pass, so a "%2" within a printer's own name
    // stays plain text.
    QString row = name.isEmpty() ? QStringLiteral("IP: %1").arg(ip)
                                 : QStringLiteral("%1 - IP: %2").arg(name, ip);
    if (dev.occupied != 0)
        row += QLatin1Char(' ') + text(209);
    return row;
}

} // namespace

const char* const ConnectDlg::s_factoryIp = "192.168.0.1";
const char* const ConnectDlg::s_factoryPort = "8000";

ConnectDlg::ConnectDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_addressEdit(QString::fromLatin1(s_factoryIp), QString::fromLatin1(s_factoryPort))
{
    // Names for finding the widgets from outside (tests, style sheets).
    m_modeBox.setObjectName(QStringLiteral("mode"));
    m_rescanBtn.setObjectName(QStringLiteral("rescan"));
    m_devList.setObjectName(QStringLiteral("devices"));
    m_addressEdit.setObjectName(QStringLiteral("address"));
    m_hideTipBox.setObjectName(QStringLiteral("hideTip"));
    m_connectBtn.setObjectName(QStringLiteral("connect"));
    m_doneBtn.setObjectName(QStringLiteral("done"));
    // The items go in before connectEvent: the first one changes the current index, and
    // onModeChanged would then use m_frame while it is still null. Their texts come from
    // translate(), which finds them by position.
    m_modeBox.addItem(QString(), kAutomatic);
    m_modeBox.addItem(QString(), kNetwork);
    translate();
    setupLayout();
    connectEvent();
    // Needs setupLayout to have run, because it sets the width of m_frame.
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    // Queued, so the first choice of visible widgets is made once an event loop runs, not during
    // construction.
    QMetaObject::invokeMethod(this, "onModeChanged", Qt::QueuedConnection);
}

// A scan still running ends by itself once the listing returns.
ConnectDlg::~ConnectDlg()
{
    // Destroying a QThread that still runs ends the program, so the destructor blocks here until
    // the scan is over.
    m_scanThd.wait();
    // The queued finished signal may never reach onScanFinished once the dialog goes. Removing a
    // filter that is not installed does nothing.
    QCoreApplication::instance()->removeEventFilter(&m_inputBlocker);
}

void ConnectDlg::translate()
{
    setWindowTitle(text(6));
    m_modeLabel.setText(TextMgr::getAppendColon(TextId{204}));
    m_modeBox.setItemText(0, text(205));
    m_modeBox.setItemText(1, QStringLiteral("Wi-Fi/%1").arg(text(206)));
    m_rescanBtn.setText(text(157));
    m_addressLabel.setText(TextMgr::getAppendColon(TextId{208}));
    m_tipLabel.setText(text(210));
    m_hideTipBox.setText(text(498));
    m_connectBtn.setText(text(151));
    m_doneBtn.setText(text(124));
}

void ConnectDlg::setupLayout()
{
    // The layouts reparent the member widgets. Members are destroyed before the QDialog base
    // deletes its children, so no widget is deleted twice.
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(&m_modeBox);
    modeRow->addWidget(&m_rescanBtn);
    auto* grid = new QGridLayout;
    grid->addWidget(&m_modeLabel, 0, 0);
    grid->addLayout(modeRow, 0, 1);
    grid->addWidget(&m_devList, 1, 0, 1, 2);
    grid->addWidget(&m_addressLabel, 2, 0);
    grid->addWidget(&m_addressEdit, 2, 1);
    m_tipLabel.setWordWrap(true);
    auto* tip = new QVBoxLayout;
    tip->setSpacing(0);
    tip->addWidget(&m_tipLabel);
    tip->addWidget(&m_hideTipBox);
    QBoxLayout* content = Utils::makeFrame(this, QBoxLayout::TopToBottom);
    m_frame = static_cast<QFrame*>(content->parentWidget());
    content->addLayout(grid);
    content->addLayout(tip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&m_connectBtn);
    buttons->addWidget(&m_doneBtn);
    buttons->addStretch();
    // The buttons go into the dialog's own layout, outside the frame. The cast relies on makeFrame
    // having given the dialog a box layout.
    static_cast<QBoxLayout*>(layout())->addLayout(buttons);
}

void ConnectDlg::connectEvent()
{
    connect(&m_modeBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ConnectDlg::onModeChanged);
    connect(&m_connectBtn, &QPushButton::clicked, this, &ConnectDlg::onConnect);
    connect(&m_rescanBtn, &QPushButton::clicked, this, &ConnectDlg::onScan);
    connect(&m_doneBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_hideTipBox, &QCheckBox::stateChanged, this, &ConnectDlg::onHideScanTipChanged);
    connect(&m_scanThd, &QThread::finished, this, &ConnectDlg::onScanFinished);
    connect(connections(), &MultiComMgr::connectFinished, this, &ConnectDlg::onConnectFinished);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
}

bool ConnectDlg::networkMode() const { return m_modeBox.currentData().toInt() == kNetwork; }

int ConnectDlg::exec(bool selfClose, const QString& ipPort)
{
    m_selfClose = selfClose;
    const ConfigMgr* cfg = config();
    if (!ipPort.isEmpty()) {
        m_modeBox.setCurrentIndex(m_modeBox.findData(kNetwork));
        m_addressEdit.setText(ipPort);
    } else {
        // A stored mode the box does not offer gives -1 and leaves the selection as it is.
        const int stored = m_modeBox.findData(cfg->connectMode);
        if (stored >= 0)
            m_modeBox.setCurrentIndex(stored);
        if (!cfg->recentIpPort.isEmpty())
            m_addressEdit.setText(cfg->recentIpPort.last());
    }
    // The dialog is not shown yet, so onModeChanged starts no scan from here. This queued call
    // runs inside the loop of QDialog::exec instead.
    if (!networkMode())
        QMetaObject::invokeMethod(this, "onScan", Qt::QueuedConnection);
    // Setting an unchanged index sends no signal, so the tip's visibility is brought up to date by
    // hand.
    if (cfg->hideScanTip)
        onModeChanged();
    return QDialog::exec();
}

void ConnectDlg::onModeChanged()
{
    const bool network = networkMode();
    const bool tip = !network && !config()->hideScanTip;
    m_rescanBtn.setVisible(!network);
    m_devList.setVisible(!network);
    m_tipLabel.setVisible(tip);
    m_hideTipBox.setVisible(tip);
    m_addressLabel.setVisible(network);
    m_addressEdit.setVisible(network);
    if (!network && isVisible())
        QMetaObject::invokeMethod(this, "onScan", Qt::QueuedConnection);
    adjustSize();
}

void ConnectDlg::adjustSize()
{
    if (networkMode())
        Utils::alignWgts(&m_modeLabel, &m_addressLabel, nullptr);
    else
        Utils::alignWgts(&m_modeLabel, nullptr);
    // The width is fixed anew each time, since the caption's length changes with language and
    // font.
    m_rescanBtn.setFixedWidth(m_rescanBtn.sizeHint().width());
    m_frame->adjustSize();
    ScreenFit::refit(this);
}

void ConnectDlg::onFontSizeChanged(int size)
{
    const int padding = size == 0 ? 4 : size == 1 ? 6 : 8;
    m_frame->setMinimumWidth(size == 0 ? 320 : size == 1 ? 480 : 640);
    // Label and check box share one style and have no spacing between them, so they look like a
    // single grey block.
    const QString style = QStringLiteral("background-color:lightgray;padding:%1px;").arg(padding);
    m_tipLabel.setStyleSheet(style);
    m_hideTipBox.setStyleSheet(style);
    adjustSize();
}

// A second scan while one runs would hand its lists over mid-way; the first one's end
// refills the list anyway.
void ConnectDlg::onScan()
{
    if (m_scanThd.isRunning())
        return;
    m_rescanBtn.setEnabled(false);
    // Installed on the application object, the filter sees the events of all windows. Each start
    // must therefore end in onScanFinished, which takes it off.
    QCoreApplication::instance()->installEventFilter(&m_inputBlocker);
    m_scanThd.start(QThread::InheritPriority);
}

void ConnectDlg::onScanFinished()
{
    QCoreApplication::instance()->removeEventFilter(&m_inputBlocker);
    m_usbDevs = m_scanThd.m_usbDevs;
    m_wifiDevs = m_scanThd.m_wifiDevs;
    m_rescanBtn.setEnabled(true);
    // USB rows come first, then Wi-Fi rows. connectSelected counts on this order.
    m_devList.clear();
    for (const com::usb_dev& dev : m_usbDevs)
        m_devList.addItem(usbRow(dev));
    for (const com::wifi_dev& dev : m_wifiDevs)
        m_devList.addItem(networkRow(dev));
    // On an empty list the current row stays -1, which connectSelected answers with a warning.
    m_devList.setCurrentRow(0);
}

void ConnectDlg::onConnect()
{
    int mode = kAutomatic;
    if (networkMode()) {
        // A port entry that is no port number is refused in its field, and nothing is tried.
        int port = 0;
        if (!m_addressEdit.takePort(port)
            || !connectByNetwork(m_addressEdit.ip(), static_cast<unsigned short>(port)))
            return;
        mode = kNetwork;
    } else if (!connectSelected()) {
        return;
    }
    // Also reached after a failed attempt, because the connect methods return true once an attempt
    // was made. The mode is then still remembered, and a self-closing dialog still closes.
    config()->connectMode = mode;
    ConfigMgr::syncHistory();
    if (m_selfClose)
        accept();
}

bool ConnectDlg::connectSelected()
{
    const int row = m_devList.currentRow();
    const int usbCount = static_cast<int>(m_usbDevs.size());
    if (row < 0 || row >= usbCount + static_cast<int>(m_wifiDevs.size())) {
        warn(14, 554);
        return false;
    }
    if (row < usbCount)
        return connectByUsb(m_usbDevs[row]);
    // With 2 USB and 3 Wi-Fi devices, rows 0 to 4 are valid and row 3 means m_wifiDevs[1].
    const com::wifi_dev& dev = m_wifiDevs[row - usbCount];
    if (dev.occupied != 0) {
        warn(14, 542);
        return false;
    }
    // Connects with the field's own text, not the form prepared for showing in the list.
    return connectByNetwork(fieldText(dev.ip), dev.port);
}

bool ConnectDlg::connectByUsb(const com::usb_dev& dev)
{
    if (connections()->isConnected(dev)) {
        warn(14, 539);
        return false;
    }
    connections()->openConnection(dev);
    waitForConnect();
    return true;
}

bool ConnectDlg::connectByNetwork(const QString& ip, unsigned short port)
{
    if (connections()->isConnected(ip, port)) {
        warn(14, 539);
        return false;
    }
    connections()->openConnection(ip, port);
    waitForConnect();
    // Sent after the wait, in the same form that exec accepts as ipPort.
    emit ipPortConnected(QStringLiteral("%1:%2").arg(ip).arg(port));
    return true;
}

// The new connection has the highest id; its outcome always arrives queued, so it cannot
// have come before the wait begins.
void ConnectDlg::waitForConnect()
{
    std::vector<int> ids;
    connections()->getConnections(ids);
    if (ids.empty())
        return;
    m_attemptId = ids.back();
    // Clicks and keys are held back while this loop runs, so a second press of the connect button
    // cannot start another attempt inside the first.
    m_connectLoop.exec(QEventLoop::ExcludeUserInputEvents);
    m_attemptId = -1;
}

void ConnectDlg::onConnectFinished(int id, bool succeed, bool occupied)
{
    // Attempts this dialog did not start are reported by whoever started them.
    if (id != m_attemptId)
        return;
    // Tested first, so an occupied printer gets its own message whatever the success flag says.
    if (occupied)
        warn(14, 542);
    else if (!succeed)
        warn(10, 527);
    // The loop is left after the warning has returned, so a self-closing dialog does not close
    // before its message was shown.
    m_connectLoop.exit(0);
}

void ConnectDlg::warn(int titleId, int textId)
{
    PlainText::warning(this, text(titleId), text(textId), QMessageBox::Ok);
}

void ConnectDlg::onHideScanTipChanged(int state)
{
    // Saved at once, but the tip stays in view until onModeChanged next runs.
    config()->hideScanTip = state == Qt::Checked;
    ConfigMgr::syncGeneral();
}

void ConnectDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        adjustSize();
    }
    QDialog::changeEvent(e);
}
