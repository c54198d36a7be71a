#include "overlay/OverlayMenu.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/EditMenu.h"
#include "overlay/FontPreset.h"
#include "overlay/GinfoDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/HideHeightWgt.h"
#include "overlay/OverlayImages.h"
#include "overlay/StatusBar.h"
#include "widgets/ImgPushBtn.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

ImgPushBtn* makeBtn(const char* base)
{
    initOverlayImages();
    return new ImgPushBtn(48, 48, menuImage(base), menuImage(base, "Press"), menuImage(base, "Hover"),
                          menuImage(base, "Disable"));
}

// Sizes by font preset.
struct PanelSizes
{
    int button;
    int captionWidth;
    QMargins margins;
};

const PanelSizes& panelSizes(int preset)
{
    static const std::array<PanelSizes, 3> sizes = {{{48, 64, {12, 16, 16, 8}},
                                                     {72, 96, {15, 20, 20, 10}},
                                                     {96, 128, {18, 24, 24, 12}}}};
    return byPreset(sizes, preset);
}

// Takes every item out of the layout and deletes it with its nested layouts and spacers;
// the widgets stay.
void clearItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* nested = item->layout())
            clearItems(nested);
        delete item;
    }
}

} // namespace

OverlayMenu::OverlayMenu()
    : QWidget(nullptr), m_editMenu(new EditMenu), m_hideHeight(new HideHeightWgt), m_layer(new GlayerWgt), m_info(new GinfoDlg),
      m_backLbl(new QLabel), m_backBtn(makeBtn("back")), m_statusBar(new StatusBar)
{
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize(), const_cast<int*>(uiState()->fontPixels()));
}

OverlayMenu::~OverlayMenu()
{
    // Widgets that no arrangement has adopted yet are not children of the panel.
    for (QWidget* w : std::initializer_list<QWidget*>{m_editMenu, m_hideHeight, m_layer, m_info, m_backLbl, m_backBtn,
                                                      m_statusBar}) {
        if (!w->parent())
            delete w;
    }
}

void OverlayMenu::translate() { m_backLbl->setText(TextMgr::ts(TextId{113})); }

void OverlayMenu::setupLayout()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.995);
    m_main = new QVBoxLayout(this);
    m_backLbl->setAlignment(Qt::AlignCenter);
    m_backLbl->setWordWrap(true);
    setupModeLayout(0);
    applyVisibility(0);
}

void OverlayMenu::connectEvent()
{
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    connect(ui, &UiStateMgr::uiModeChanged, this, [this](int mode) { onUiModeChanged(mode); });
    connect(m_info, &GinfoDlg::sizeChanged, this, [this](int width) { onInfoSizeChanged(width); });
    connect(m_backBtn, &ImgPushBtn::clicked, this, [this] { uiState()->setUiMode(0, this); });
}

QVBoxLayout* OverlayMenu::createBtnLblLayout(ImgPushBtn* btn, QLabel* caption)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(btn, 0, Qt::AlignCenter);
    column->addWidget(caption);
    return column;
}

void OverlayMenu::setupModeLayout(int mode)
{
    if (mode == 0)
        setupNormalLayout();
    else if (mode == 1)
        setupGcodeLayout();
    else
        m_main->addStretch(1); // the other modes' tools stand here once they are built
    m_main->addWidget(m_statusBar);
}

void OverlayMenu::setupNormalLayout()
{
    auto* leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(16);
    leftColumn->addStretch(1);
    leftColumn->addWidget(m_editMenu);
    leftColumn->addStretch(2);
    auto* middleRow = new QHBoxLayout;
    middleRow->addLayout(leftColumn);
    middleRow->addStretch(1);
    m_main->addLayout(middleRow);
}

void OverlayMenu::setupGcodeLayout()
{
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(createBtnLblLayout(m_backBtn, m_backLbl));
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addLayout(buttons);
    buttonColumn->addStretch(1);

    m_infoSpacer = new QSpacerItem(m_info->width() - m_layer->width(), 0, QSizePolicy::Minimum,
                                   QSizePolicy::Minimum);
    auto* topRow = new QHBoxLayout;
    topRow->addSpacerItem(m_infoSpacer);
    topRow->addStretch(1);
    topRow->addLayout(buttonColumn);
    topRow->addStretch(1);
    topRow->addWidget(m_info);

    auto* statusColumn = new QVBoxLayout;
    statusColumn->addLayout(topRow);
    statusColumn->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addWidget(m_layer);
    body->addLayout(statusColumn);
    m_main->addLayout(body);
}

void OverlayMenu::clearLayout()
{
    clearItems(m_main);
    m_infoSpacer = nullptr;
}

// Each widget is seen only in the modes whose arrangement holds it.
void OverlayMenu::applyVisibility(int mode)
{
    m_editMenu->setVisible(mode == 0);
    const bool preview = mode == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{m_info, m_layer, m_backLbl}) {
        w->setVisible(preview);
        w->setEnabled(preview);
    }
    m_backBtn->setVisible(preview);
    m_backBtn->setEnabled(preview);
    m_hideHeight->setVisible(false);
}

void OverlayMenu::onUiModeChanged(int mode)
{
    clearLayout();
    setupModeLayout(mode);
    applyVisibility(mode);
}

void OverlayMenu::onInfoSizeChanged(int width)
{
    if (!m_infoSpacer)
        return;
    m_infoSpacer->changeSize(width - m_layer->width(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_main->invalidate();
}

void OverlayMenu::onFontSizeChanged(int size, int*)
{
    const PanelSizes& s = panelSizes(size);
    m_main->setContentsMargins(s.margins);
    m_backBtn->setFixedSize(s.button, s.button);
    m_backLbl->setFixedWidth(s.captionWidth);
}

void OverlayMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
