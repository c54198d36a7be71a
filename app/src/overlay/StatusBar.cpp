#include "overlay/StatusBar.h"

#include "back/BoxQueue.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/tasks/TaskBase.h"
#include "back/tasks/TaskStartPrint.h"
#include "overlay/FontPreset.h"
#include "printerui/MultiMStatusBtn.h"
#include "printerui/TaskAbortMgr.h"
#include "widgets/DblValidator.h"
#include "widgets/ProgressBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

QString currentMachineText()
{
    return StatusBar::machineText(uiState()->machine(), uiState()->nozzleSize());
}

} // namespace

StatusBar::StatusBar(QWidget* statusList)
    : OverlayDlg(QColor(15, 100, 180, 255)), m_machine(new FittedLabel), m_progress(new ProgressBar(nullptr)),
      m_abort(new QPushButton), m_statusBtn(new MultiMStatusBtn(statusList)), m_noteTimer(new QTimer(this)),
      m_reportGap(new QTimer(this))
{
    m_noteTimer->setSingleShot(true);
    connect(m_noteTimer, &QTimer::timeout, this, [this] { showMachine(); });
    m_reportGap->setSingleShot(true);
    m_reportGap->setInterval(kReportGapMs);
    connect(m_reportGap, &QTimer::timeout, this, [this] { showPendingReport(); });
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState()->fontSize(), const_cast<int*>(uiState()->fontPixels()));
    onMachineChanged(uiState()->machineId());
}

QString StatusBar::machineText(const DatMachine& machine, float nozzleSize)
{
    if (machine.nozzleSizes.size() < 2)
        return machine.name;
    return QStringLiteral("%1 - %2mm").arg(machine.name, DblValidator::fieldText(nozzleSize));
}

void StatusBar::translate() { m_abort->setText(TextMgr::ts(TextId{112})); }

void StatusBar::setupLayout()
{
    m_progress->hide();
    m_abort->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(m_machine);
    row->addStretch(1);
    row->addWidget(m_progress);
    row->addWidget(m_abort);
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    row->addWidget(m_statusBtn);
}

void StatusBar::connectEvent()
{
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    // Asks first, as closing the window does; the answer is all that counts.
    TaskAbortMgr* aborter = Singleton<TaskAbortMgr>::instance();
    connect(m_abort, &QPushButton::clicked, aborter, [aborter] { aborter->abortAll(); });
    connect(tasks, &TaskMgr::taskErrored, this, &StatusBar::onTaskErrored);
    connect(tasks, &TaskMgr::taskStarted, this, &StatusBar::onTaskStarted);
    connect(tasks, &TaskMgr::taskStoped, this, &StatusBar::onTaskStoped);
    connect(aborter, &TaskAbortMgr::stopNoted, this, &StatusBar::onStopNoted);
    connect(tasks, &TaskMgr::taskUpdated, this, &StatusBar::onTaskUpdated);
    UiStateMgr* ui = uiState();
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this](int size, int* pixels) { onFontSizeChanged(size, pixels); });
    connect(ui, &UiStateMgr::machineIdChanged, this, [this](int id) { onMachineChanged(id); });
    connect(ui, &UiStateMgr::nozzleSizeChanged, this,
            [this](float size) { onNozzleSizeChanged(size); });
}

void StatusBar::onTaskStarted(TaskBase* task)
{
    m_noteTimer->stop();
    m_reportGap->stop();
    m_pendingReport.reset();
    m_barMoved = false;
    m_endNote = {};
    m_taskRuns = true;
    m_machine->setWhole(task->description());
    m_abort->setVisible(task->canAbort());
}

void StatusBar::onTaskUpdated(TaskBase*, const TaskStatus& status)
{
    // The run's first move of the bar shows at once: only what follows it waits for its gap.
    const bool firstMove = status.percent > 0 && !m_barMoved;
    if (m_reportGap->isActive() && !firstMove) {
        m_pendingReport = status;
        return;
    }
    m_pendingReport.reset();
    showReport(status);
    m_reportGap->start();
}

void StatusBar::showPendingReport()
{
    if (!m_pendingReport)
        return;
    showReport(*m_pendingReport);
    m_pendingReport.reset();
    m_reportGap->start();
}

void StatusBar::showReport(const TaskStatus& status)
{
    m_machine->setWhole(status.text);
    if (status.percent < 0)
        return;
    m_progress->setValue(status.percent);
    m_progress->show();
    m_barMoved = m_barMoved || status.percent > 0;
}

void StatusBar::onTaskStoped(TaskBase*)
{
    // The bar reaches what the task reported last, as far as it went, before it goes.
    showPendingReport();
    m_reportGap->stop();
    m_taskRuns = false;
    m_progress->hide();
    m_abort->hide();
    if (m_endNote.pattern.isEmpty()) {
        m_machine->setWhole(currentMachineText());
        return;
    }
    m_machine->setNamed(m_endNote);
    m_noteTimer->start(kCancelNoteMs);
}

// The bar of an upload would else just go, as if the upload had ended. A stop that comes
// while a task runs (a card's, beside a slicing) waits for that task's end.
void StatusBar::onStopNoted(const FittedLabel::Text& note)
{
    m_endNote = note;
    if (m_taskRuns)
        return;
    m_machine->setNamed(m_endNote);
    m_noteTimer->start(kCancelNoteMs);
}

void StatusBar::showMachine()
{
    m_endNote = {};
    m_machine->setWhole(currentMachineText());
}

// A failure waits its turn among the boxes that come unasked (a load's, after the questions
// about its models): a close under way is not held by it. A print's failure is about a printer
// that may print or offer the file: it is told at once.
void StatusBar::onTaskErrored(TaskBase* task, const TaskError& error)
{
    BoxQueue* boxes = Singleton<BoxQueue>::instance();
    if (dynamic_cast<TaskStartPrint*>(task))
        boxes->tellAtOnce(QMessageBox::Critical, TextMgr::ts(TextId{10}), error.message);
    else
        boxes->tell(QMessageBox::Critical, TextMgr::ts(TextId{10}), error.message);
}

// The machine of the shared state: it is the one of the id, also for a machine outside the
// catalogue.
void StatusBar::onMachineChanged(int)
{
    m_noteTimer->stop();
    showMachine();
}

void StatusBar::onNozzleSizeChanged(float nozzleSize)
{
    const DatMachine& machine = uiState()->machine();
    if (machine.nozzleSizes.size() >= 2)
        m_machine->setWhole(machineText(machine, nozzleSize));
}

void StatusBar::onFontSizeChanged(int size, int* pixels)
{
    static const std::array<QSize, 3> sizes = {{{220, 48}, {330, 72}, {440, 96}}};
    const QSize& s = byPreset(sizes, size);
    setFixedHeight(s.height());
    m_progress->setFixedWidth(s.width());
    // Only for the strip's own text: its tooltip, a label too, keeps the tooltip's looks.
    m_machine->setStyleSheet(QStringLiteral("FittedLabel{font-size:%1px; color:#FFFFFF}").arg(pixels[4]));
}

void StatusBar::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    OverlayDlg::changeEvent(e);
}
