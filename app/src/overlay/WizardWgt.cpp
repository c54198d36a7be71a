/*
 * Draws one guide picture scaled to the font preset, with its buttons laid out on top. translate
 * loads the picture and records its unscaled size, onFontSizeChanged derives the widget's fixed
 * size from that, and paintEvent stretches the picture to fill it. The buttons do not switch pages
 * themselves but emit the number of the page to go to.
 */
#include "overlay/WizardWgt.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "overlay/OverlayImages.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "utils/Utils.h"
#include "widgets/ImgPushBtn.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// The comma expression makes initOverlayImages run before the menuImage calls that fetch the
// button's pictures.
WizardWgt::WizardWgt(int page, int cutRows)
    : m_page(page), m_cutRows(cutRows), m_continueBtn(new QPushButton),
      m_closeBtn((initOverlayImages(), new ImgPushBtn(24, 24, menuImage("close"),
                                                      menuImage("close", "Press"),
                                                      menuImage("close", "Hover"), QString())))
{
    translate();
    setupLayout();
    connect(m_continueBtn, &QPushButton::clicked, this, &WizardWgt::onBtnClicked);
    connect(m_closeBtn, &ImgPushBtn::clicked, this, &WizardWgt::onBtnClicked);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    onFontSizeChanged(ui->fontSize());
}

void WizardWgt::setupLayout()
{
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(m_closeBtn);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_continueBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch(1);
    layout->addLayout(bottom);
    // The button exists on page 3 too, hidden, so translate and the click slot need no null check.
    m_continueBtn->setVisible(m_page != 3);
}

void WizardWgt::onBtnClicked()
{
    // Page 2 gives 3, and page 3 gives 4 % 4 = 0. Called other than by the Continue button's
    // signal, this emits 0, as sender() is then something else or null.
    emit indexChanged(sender() == m_continueBtn ? (m_page + 1) % 4 : 0);
}

// The picture of this page in the chosen language, or the nearest one there is.
void WizardWgt::translate()
{
    const QString folder = Utils::joinPath(Singleton<PathMgr>::instance()->m_dataDir,
                                           QStringLiteral("wizard"));
    const QString path = Utils::matchLanFile(folder, QStringLiteral("%1_").arg(m_page),
                                             Singleton<ConfigMgr>::instance()->language,
                                             QStringLiteral(".png"));
    // A language that resolves to the same file costs no reload.
    if (path != m_picturePath) {
        QPixmap picture(path);
        // An empty part would copy the whole picture: nothing is left of so short a one.
        if (m_cutRows != 0)
            picture = picture.height() > m_cutRows
                          ? picture.copy(0, m_cutRows, picture.width(), picture.height() - m_cutRows)
                          : QPixmap();
        // A picture that fails to load, or has no rows left after the cut, leaves the previous
        // picture and size in place. Its path is still recorded, so it is not tried again until
        // the path changes.
        if (!picture.isNull()) {
            m_picture = picture;
            m_pageSize = picture.size();
        }
        m_picturePath = path;
        // The new picture may have another size, so the widget's fixed size must be worked out
        // again.
        onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
    }
    m_continueBtn->setText(TextMgr::ts(TextId{152}));
}

void WizardWgt::onFontSizeChanged(int size)
{
    static const std::array<int, 3> buttons{24, 36, 48};
    static const std::array<double, 3> scales{1.0, 1.5, 2.0};
    const int button = byPreset(buttons, size);
    m_closeBtn->setFixedSize(button, button);
    // Scaled from the unscaled size each time, so repeated changes do not add up: a width of 101
    // at 1.5 is 151.5 and becomes 152.
    const double scale = byPreset(scales, size);
    // Halves round up.
    setFixedSize(int(std::floor(m_pageSize.width() * scale + 0.5)),
                 int(std::floor(m_pageSize.height() * scale + 0.5)));
}

void WizardWgt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_picture);
}

void WizardWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
