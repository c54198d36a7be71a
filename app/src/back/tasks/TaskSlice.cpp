#include "back/tasks/TaskSlice.h"

#include "back/GraphMgr.h"
#include "back/SliceMgr.h"
#include "back/TextMgr.h"
#include "settings/ConfigMgr.h"

#include "config/Refusal.h"

namespace {
const TextId kSlicing{202};
const TextId kSliceFailed{586};
const TextId kPrimePadName{337};
const TextId kRaftName{229};
const TextId kWallName{230};
const TextId kBrimName{231};

// The engine's refusals the user reads in the program's own words: the text, with the name the
// slicing dialogs give the part the refusal is about (%1) and the models' names (%2), saying
// what to change in the dialog the user slices with: the basic one, or the expert one that
// shows every setting.
struct RefusalText {
    const char* reason;
    TextId part;
    TextId basic;
    TextId expert;
};
const RefusalText kRefusalTexts[] = {
    {cwslicer::kNoPadRoom, kPrimePadName, TextId{778}, TextId{772}},
    {cwslicer::kRaftBeyondPlate, kRaftName, TextId{779}, TextId{781}},
    {cwslicer::kBrimBeyondPlate, kBrimName, TextId{780}, TextId{781}},
    {cwslicer::kWallBeyondPlate, kWallName, TextId{780}, TextId{781}},
};

// The models as the window names them, in the user's language and number style; the engine's
// names where a model has gone.
QString namesOf(const engine::SliceRefusal& refusal)
{
    QStringList names;
    for (const std::weak_ptr<graph::Model>& known : refusal.modelList) {
        if (const graph::ModelPtr model = known.lock()) {
            const QString name = Singleton<GraphMgr>::instance()->modelName(model);
            if (!names.contains(name))
                names << name;
        }
    }
    return (names.isEmpty() ? refusal.models : names).join(QStringLiteral(", "));
}

QString toldRefusal(const engine::SliceRefusal& refusal, bool expert)
{
    return TaskSlice::refusalText(refusal.reason, namesOf(refusal), expert);
}

// Hands the caller's picture to the task and the task's old one back, without copying.
bool exchange(QImage* theirs, QImage& ours)
{
    if (!theirs)
        return false;
    theirs->swap(ours);
    return true;
}
// The slicer's error text names the kind of failure on its first line, by its result code
// ("Unknown Fail"), and gives the cause in words on the lines after it: the user reads the
// words, and the kind only when there are none.
QString reasonOf(const QString& errorText)
{
    const int lineEnd = errorText.indexOf(QLatin1Char('\n'));
    const QString words = lineEnd < 0 ? QString() : errorText.mid(lineEnd + 1).trimmed();
    return words.isEmpty() ? errorText.trimmed() : words;
}
} // namespace

QString TaskSlice::refusalText(const QString& reason, const QString& models, bool expert)
{
    for (const RefusalText& row : kRefusalTexts) {
        if (reason == QLatin1String(row.reason))
            return TextMgr::ts(expert ? row.expert : row.basic).arg(TextMgr::ts(row.part), models);
    }
    return QString();
}

void TaskSlice::setArgs(graph::ModelPtrs models, const engine::SliceProfile& profile,
                        const QString& outPath, QImage* thumb1, QImage* thumb2)
{
    m_models = std::move(models);
    m_profile = profile;
    m_outPath = outPath;
    m_useThumb1 = exchange(thumb1, m_thumb1);
    m_useThumb2 = exchange(thumb2, m_thumb2);
    m_expert = Singleton<ConfigMgr>::instance()->expertMode;
}

void TaskSlice::abort()
{
    Singleton<SliceMgr>::instance()->abortSlice();
}

bool TaskSlice::canAbort() const
{
    return true;
}

bool TaskSlice::usesDocument() const
{
    return true;
}

QString TaskSlice::description() const
{
    return TextMgr::ts(kSlicing);
}

void TaskSlice::run()
{
    updateCall(0, this);
    SliceMgr* mgr = Singleton<SliceMgr>::instance();
    const int code = mgr->slice(m_models, m_profile, m_useThumb1 ? &m_thumb1 : nullptr,
                                m_useThumb2 ? &m_thumb2 : nullptr, m_outPath,
                                &TaskSlice::updateCall, this);
    if (code == 1) {
        emit aborted();
    } else if (code != 0) {
        // The engine's own words tell a model outside the build volume from a missing engine
        // or a setting the backend refuses; the general text alone does not.
        QString message = TextMgr::ts(kSliceFailed);
        const QString told = toldRefusal(mgr->refusal(), m_expert);
        const QString cause = told.isEmpty() ? reasonOf(mgr->errorString()) : told;
        if (!cause.isEmpty())
            message += QLatin1Char('\n') + cause;
        emit errored(TaskError{TaskError::SliceOrPrint, message});
    }
    // The models are the document's; holding them past the run would keep them alive.
    m_models.clear();
}

void TaskSlice::updateCall(int percent, void* user)
{
    emit static_cast<TaskSlice*>(user)->updated(TaskStatus{percent, TextMgr::ts(kSlicing)});
}
