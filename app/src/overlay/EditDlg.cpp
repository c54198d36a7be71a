/*
 * Builds the frame of an edit pop-up and switches it between the hint and the content. A derived
 * pop-up fills it with setTitle() and setConcentLayout(), then calls setContentVisible() as the
 * selection changes; defBtnClicked() passes the button's click on to it. A pop-up that calls
 * followDocumentBusy() is also greyed out while a task holds the document, and learns from
 * documentBack() when to read the models again. Font presets arrive through onFontSizeChanged(),
 * language changes through changeEvent().
 */
#include "overlay/EditDlg.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/tasks/TaskBase.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/FontPreset.h"
#include "overlay/OverlayImages.h"
#include "widgets/ImgPushBtn.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QString image(const char* state) { return menuImage("close", state); }

ImgPushBtn* makeCloseBtn()
{
    initOverlayImages();
    return new ImgPushBtn(24, 24, image(""), image("Press"), image("Hover"), QString());
}

} // namespace

EditDlg::EditDlg(TextId defBtnText)
    : OverlayDlg(QColor(15, 100, 180, 128)), m_title(new QLabel), m_closeBtn(makeCloseBtn()),
      m_hintPage(new QWidget), m_hint(new QLabel), m_contentPage(new QWidget),
      m_pages(new QStackedLayout), m_defBtn(new QPushButton), m_defBtnText(defBtnText)
{
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    translate();
    // Hidden to match the hint page the pop-up starts with; from then on setContentVisible()
    // changes page and button together.
    m_defBtn->hide();

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_closeBtn);

    auto* hintLayout = new QVBoxLayout(m_hintPage);
    hintLayout->addStretch(2);
    hintLayout->addWidget(m_hint);
    hintLayout->addStretch(4);

    auto* main = new QVBoxLayout(this);
    main->addLayout(titleRow);
    main->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    main->addLayout(m_pages);
    main->addWidget(m_defBtn, 0, Qt::AlignRight);

    m_pages->addWidget(m_hintPage);
    m_pages->addWidget(m_contentPage);
    m_pages->setCurrentWidget(m_hintPage);

    connect(m_closeBtn, &ImgPushBtn::clicked, this, &QDialog::accept);
    connect(m_defBtn, &QPushButton::clicked, this, &EditDlg::defBtnClicked);
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    // The cast serves the slot's signature; the sizes are only read.
    onFontSizeChanged(ui->fontSize(), const_cast<int*>(ui->fontPixels()));
}

void EditDlg::setTitle(const QString& title) { m_title->setText(title); }

void EditDlg::setConcentLayout(QLayout* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    // To be called once for each pop-up: a widget that already has a layout does not take another.
    m_contentPage->setLayout(layout);
}

void EditDlg::setContentVisible(bool visible)
{
    m_pages->setCurrentWidget(visible ? m_contentPage : m_hintPage);
    m_defBtn->setVisible(visible);
}

QHBoxLayout* EditDlg::createSpacerLblChkLayout(QCheckBox* check, QLabel* spacer)
{
    QPalette invisible = spacer->palette();
    // Set for every colour group, so the text stays unseen when the pop-up is disabled or inactive
    // too. A hidden label would give up its width and the check box would lose its alignment.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        invisible.setColor(QPalette::ColorGroup(group), QPalette::WindowText, QColor(0, 0, 0, 0));
    spacer->setPalette(invisible);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 0);
    row->addWidget(spacer);
    row->addWidget(check);
    row->addStretch(1);
    return row;
}

void EditDlg::followDocumentBusy()
{
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    connect(tasks, &TaskMgr::taskStarted, this, [this] {
        // Asked at each start, because a task need not hold the document; one that does not leaves
        // the pop-up usable.
        const bool busy = Singleton<GraphMgr>::instance()->documentBusy();
        m_contentPage->setEnabled(!busy);
        m_defBtn->setEnabled(!busy);
    });
    // A task that ends in the preview (a slice, a printer file opened) leaves nothing to read
    // yet: the return to model editing tells. While a task holds the document, its end tells.
    const auto tellBack = [this, ui] {
        // After a slice that ends in the preview, the task's end emits nothing because the mode is
        // not 0; the later change back to mode 0 does.
        if (ui->uiMode() == 0 && !Singleton<GraphMgr>::instance()->documentBusy())
            emit documentBack();
    };
    connect(tasks, &TaskMgr::taskStoped, this, [this, tellBack] {
        m_contentPage->setEnabled(true);
        m_defBtn->setEnabled(true);
        tellBack();
    });
    connect(ui, &UiStateMgr::uiModeChanged, this, [tellBack](int mode, int lastMode) {
        // A mode announced again without a change is no return.
        if (mode != lastMode)
            tellBack();
    });
}

void EditDlg::setHint(int lineHeight)
{
    m_hint->setText(QStringLiteral("<style>p{line-height:%1px}</style><p>%2</p>")
                        .arg(QString::number(lineHeight), TextMgr::ts(TextId{499})));
}

void EditDlg::translate()
{
    // Taken from the current font, so a language change keeps the line height. It is one and a
    // half times the font size in whole pixels: 12 gives 18, 15 gives 22.
    setHint(Singleton<UiStateMgr>::instance()->fontPixels()[0] * 3 / 2);
    m_defBtn->setText(TextMgr::ts(m_defBtnText));
}

void EditDlg::onFontSizeChanged(int size, int* pixels)
{
    // The title uses the third size and the hint the first, so the set needs at least three.
    m_title->setStyleSheet(QStringLiteral("font-size:%1px").arg(pixels[2]));
    setHint(pixels[0] * 3 / 2);
    struct Sizes
    {
        QSize closeBtn, popUp;
    };
    static const std::array<Sizes, 3> sizes = {
        {{{24, 24}, {254, 320}}, {{36, 36}, {381, 480}}, {{48, 48}, {508, 640}}}};
    const Sizes& s = byPreset(sizes, size);
    m_closeBtn->setFixedSize(s.closeBtn);
    // Stored before updateGeometry(), which makes the layout ask sizeHint() again. The width is
    // fixed but the height merely capped, which lets a low view shrink the pop-up.
    m_presetSize = s.popUp;
    setFixedWidth(s.popUp.width());
    setMaximumHeight(s.popUp.height());
    resize(s.popUp);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    updateGeometry();
}

// The stored size is invalid until the first preset has been applied; until then the base class
// answers.
QSize EditDlg::sizeHint() const { return m_presetSize.isValid() ? m_presetSize : OverlayDlg::sizeHint(); }

void EditDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    OverlayDlg::changeEvent(e);
}

// A field passes Enter on once it has taken the value. The dialog would then press its
// default button: the reset button becomes that default when it takes the focus (a click
// on it), and inside the overlay the focus can move on without telling it, so Enter would
// throw the value just applied away.
void EditDlg::keyPressEvent(QKeyEvent* e)
{
    // Covers the main key and the one on the number pad. Accepting the event also keeps it from
    // travelling on to the parent widget; other keys, Escape among them, go to the base class.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    OverlayDlg::keyPressEvent(e);
}
