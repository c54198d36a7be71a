/*
 * Shows one announcement picture in a modal window and stores in the settings when it was shown
 * and whether the user switched it off. exec() keeps the item, then translate() resolves its link
 * and picture into m_url and m_pixmap and sizes the window, which opens only if both are filled.
 * AdMgr reads the same two settings, and calls matchLanLoc(), to choose the next announcement.
 */
#include "online/AdDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "online/WebLink.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "utils/Utils.h"
#include "widgets/ImgPushBtn.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

const int kMaxDisabled = 15;

// Only a missing key falls back to English; a key present with an empty value gives that empty
// value.
QString lookUp(const QMap<QString, QString>& map, const QString& prefix, const QString& lan)
{
    const auto it = map.find(prefix + lan);
    return it != map.end() ? *it : map.value(prefix + QStringLiteral("en_US"));
}

} // namespace

AdDlg::AdDlg(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint),
      m_closeBtn(new ImgPushBtn(40, 40, QStringLiteral(":/ad-close"),
                                QStringLiteral(":/ad-closePress"),
                                QStringLiteral(":/ad-closePress"), QString()))
{
    // Without tracking, moves arrive only while a button is held, and the cursor would not follow
    // the pointer.
    setMouseTracking(true);
    connectEvent();
    setupLayout();
}

bool AdDlg::matchLanLoc(const AdItem& item, QString& url, QString& img)
{
    const QString lan = Singleton<ConfigMgr>::instance()->language.get();
    url = lookUp(item.urls, QStringLiteral("url_"), lan);
    // Tested after the fallback, so "none" for the user's language withholds the item even where
    // English has a link.
    if (url.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return false;
    img = lookUp(item.imgs, QStringLiteral("img_"), lan);
    return !img.isEmpty();
}

int AdDlg::exec(const AdItem& item)
{
    m_item = item;
    m_checkBox.setVisible(item.canDisable);
    translate();
    if (m_url.isEmpty() || m_pixmap.isNull())
        return 0;
    ConfigMgr* cfg = Singleton<ConfigMgr>::instance();
    // Noted before the modal loop, so the item's showInterval runs from the opening, not the
    // closing.
    cfg->lastShowTimeMap[item.id] = QDateTime::currentDateTime();
    ConfigMgr::syncAd();
    return QDialog::exec();
}

void AdDlg::translate()
{
    QString img;
    if (!matchLanLoc(m_item, m_url, img))
        return;
    // Kept pictures carry plain file names; anything naming another folder is not ours.
    const bool plainName = !img.contains(QLatin1Char('/')) && img != QLatin1String("..");
    // Cleared first, so a refused name or a failed load leaves a null picture, which exec() takes
    // as nothing to show.
    m_pixmap = QPixmap();
    if (plainName)
        m_pixmap.load(Utils::joinPath(Singleton<PathMgr>::instance()->m_adDir, img));
    adjustWndSize(Singleton<UiStateMgr>::instance()->fontSize(), nullptr);
    m_checkBox.setText(TextMgr::ts(TextId{498}));
}

int AdDlg::closeBtnSize(int preset)
{
    return preset == 0 ? 40 : preset == 1 ? 60 : 80;
}

// Scales by the preset, then shrinks to the available width and after that to the height, keeping
// the proportions up to rounding down. For example, 400x300 at preset 2 is 800x600; in 700x500 the
// width makes it 700x525, then the height 666x500.
QSize AdDlg::fitSize(QSize base, int preset, QSize available)
{
    const double factor = preset == 0 ? 1.0 : preset == 1 ? 1.5 : 2.0;
    qint64 w = std::lround(base.width() * factor);
    qint64 h = std::lround(base.height() * factor);
    if (w > available.width()) {
        h = h * available.width() / w;
        w = available.width();
    }
    if (h > available.height()) {
        w = w * available.height() / h;
        h = available.height();
    }
    return QSize(int(w), int(h));
}

void AdDlg::adjustWndSize(int size, int*)
{
    const QSize base = m_pixmap.isNull() ? QSize(400, 300) : m_pixmap.size();
    const QSize available = QApplication::primaryScreen()->availableGeometry().size();
    const QSize wnd = fitSize(base, size, available);
    const int btn = closeBtnSize(size);
    m_closeBtn->setFixedSize(btn, btn);
    setFixedSize(wnd);
    // The button is in no layout, so it is placed by hand after each resizing.
    m_closeBtn->move(wnd.width() - btn, 0);
}

void AdDlg::onDisableChanged(int state)
{
    QList<int>& list = Singleton<ConfigMgr>::instance()->disabledList;
    if (state == Qt::Checked) {
        // The newest id goes last: a 16th pushes out the oldest, whose announcement may then be
        // shown again.
        list.append(m_item.id);
        while (list.size() > kMaxDisabled)
            list.removeFirst();
    } else {
        list.removeOne(m_item.id);
    }
    ConfigMgr::syncAd();
}

void AdDlg::connectEvent()
{
    connect(m_closeBtn, &ImgPushBtn::clicked, this, &QDialog::reject);
    connect(&m_checkBox, &QCheckBox::stateChanged, this, &AdDlg::onDisableChanged);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            &AdDlg::adjustWndSize);
}

void AdDlg::setupLayout()
{
    // The button was created without a parent; from here the dialog owns and deletes it.
    m_closeBtn->setParent(this);
    m_checkBox.setStyleSheet(QStringLiteral("background-color: whitesmoke; color: dimgray;"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(&m_checkBox, 0, Qt::AlignRight);
}

void AdDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_pixmap);
}

void AdDlg::mouseMoveEvent(QMouseEvent* e)
{
    setCursor(m_checkBox.geometry().contains(e->pos()) ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QDialog::mouseMoveEvent(e);
}

void AdDlg::mousePressEvent(QMouseEvent* e)
{
    // Whichever mouse button is pressed opens the link, and the dialog stays open.
    WebLink::open(m_url);
    QDialog::mousePressEvent(e);
}
