#include "printerui/CtrlTempWgt.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/ComPanelCmds.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/CtrlMachine.h"
#include "printerui/PanelGate.h"
#include "widgets/EntryRefusal.h"
#include "widgets/FieldNote.h"
#include "widgets/IntValidator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

MultiComMgr* coms() { return Singleton<MultiComMgr>::instance(); }

bool twoTools() { return coms()->getCurrentConnection() != -1 && coms()->datCurrent().info.toolCount == 2; }

// The panel's own range, for a machine whose record gives no limit.
constexpr int kPlatformTop = 150;
constexpr int kExtruderTop = 300;

} // namespace

CtrlTempWgt::CtrlTempWgt(CtrlType type, QColor color)
    : m_type(type), m_color(color), m_targetMark(new QWidget), m_targetLabel(new QLabel),
      m_targetEdit(new QLineEdit), m_apply(new QPushButton), m_currentMark(new QWidget),
      m_currentLabel(new QLabel), m_currentEdit(new QLineEdit),
      m_validator(new IntValidator(0, type == Platform ? kPlatformTop : kExtruderTop, this))
{
    m_targetEdit->setValidator(m_validator);
    m_validator->watch(m_targetEdit);
    applyLimit();
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

void CtrlTempWgt::translate()
{
    static const int kLabels[][2] = {{415, 414}, {419, 418}, {421, 420}};
    m_apply->setText(TextMgr::ts(TextId{139}));
    int target = kLabels[m_type][0];
    int current = kLabels[m_type][1];
    if (m_type == ExtruderT0 && twoTools()) {
        target = 417;
        current = 416;
    }
    m_targetLabel->setText(TextMgr::ts(TextId{target}));
    m_currentLabel->setText(TextMgr::ts(TextId{current}));
}

void CtrlTempWgt::setupLayout()
{
    const QString rgb = QStringLiteral("%1,%2,%3").arg(m_color.red()).arg(m_color.green()).arg(m_color.blue());
    m_targetMark->setStyleSheet(QStringLiteral("border-style:solid;border-width:1px;border-color:rgb(%1)").arg(rgb));
    m_currentMark->setStyleSheet(QStringLiteral("background-color:rgba(%1,50%)").arg(rgb));
    m_currentEdit->setEnabled(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {m_targetMark, static_cast<QWidget*>(m_targetLabel), static_cast<QWidget*>(m_targetEdit),
                       static_cast<QWidget*>(m_apply), m_currentMark, static_cast<QWidget*>(m_currentLabel),
                       static_cast<QWidget*>(m_currentEdit)})
        layout->addWidget(w);
}

void CtrlTempWgt::connectEvent()
{
    connect(m_apply, &QPushButton::clicked, this, &CtrlTempWgt::onSetTemp);
    connect(coms(), &MultiComMgr::currentConnectionChanged, this, &CtrlTempWgt::currentConnectionChanged);
    connect(coms(), &MultiComMgr::datInfoUpdatedCurrent, this, &CtrlTempWgt::onComInfoUpdated);
    connect(coms(), &MultiComMgr::datTempUpdatedCurrent, this, &CtrlTempWgt::onComTempUpdated);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
    // A printer outside the catalogue is bounded by the chosen machine's record.
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::machineIdChanged, this, [this] { applyLimit(); });
}

int CtrlTempWgt::reported(bool target) const
{
    const ComTemp& t = coms()->datCurrent().temp;
    switch (m_type) {
    case ExtruderT0:
        return target ? t.t0Target : t.t0;
    case ExtruderT1:
        return target ? t.t1Target : t.t1;
    default:
        return target ? t.bedTarget : t.bed;
    }
}

void CtrlTempWgt::applyLimit()
{
    const DatMachine machine = ctrlMachine(coms()->datCurrent().info.machineId);
    const float limit = m_type == Platform ? machine.maxPlatTemp : machine.maxExtruderTemp;
    const int fixedTop = m_type == Platform ? kPlatformTop : kExtruderTop;
    m_validator->setTop(limit > 0 ? static_cast<int>(limit) : fixedTop);
}

void CtrlTempWgt::onComInfoUpdated()
{
    applyLimit();
    const ComInfo& info = coms()->datCurrent().info;
    if (m_type == ExtruderT1)
        setVisible(info.toolCount == 2);
    else if (m_type == Platform)
        setVisible(ctrlMachine(info.machineId).heatedPlatform);
    else
        translate();
}

void CtrlTempWgt::onComTempUpdated()
{
    // Written as the target beside it is.
    m_currentEdit->setText(m_validator->text(reported(false)));
    // A target set elsewhere (another program, the printer's own panel, a print) is the one
    // the field shows and a refused entry puts back: Apply never sends an older one. Only a
    // change counts: a report read before the printer ran what Apply sent would take the
    // field back to the old target.
    const int target = reported(true);
    if (target == m_reportedTarget)
        return;
    m_reportedTarget = target;
    EntryRefusal::follow(m_targetEdit, m_validator->text(target));
}

void CtrlTempWgt::currentConnectionChanged(int id)
{
    applyLimit();
    if (id == -1)
        return;
    m_reportedTarget = reported(true);
    m_targetEdit->setText(m_validator->text(m_reportedTarget));
    // Another printer, or the same one again: what a refusal told is past.
    if (FieldNote* note = FieldNote::find(m_targetEdit))
        note->renewed();
}

void CtrlTempWgt::onSetTemp()
{
    // Read here as well as when the field loses the focus: Apply may be pressed with the
    // field still holding an entry it refuses. Such an entry is told, and nothing is sent.
    int target = 0;
    if (!m_validator->take(m_targetEdit, target))
        return;
    PanelGate::put(new ComSetTemp(static_cast<float>(m_type), static_cast<float>(target)), window());
}

void CtrlTempWgt::onFontSizeChanged(int size)
{
    const int step = size == 0 ? 0 : size == 1 ? 1 : 2;
    const int label[] = {110, 165, 220}, mark[] = {10, 15, 20}, field[] = {40, 60, 80}, apply[] = {64, 96, 128};
    for (QLabel* l : {m_targetLabel, m_currentLabel})
        l->setFixedWidth(label[step]);
    for (QWidget* m : {m_targetMark, m_currentMark})
        m->setFixedSize(mark[step], mark[step]);
    for (QLineEdit* f : {m_targetEdit, m_currentEdit})
        f->setFixedWidth(field[step]);
    m_apply->setFixedWidth(apply[step]);
}

void CtrlTempWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
