/*
 * Holds the interface's current choices: font size, machine, nozzle and the editing modes. A
 * setter typically passes the change to the scene or the settings, stores it, and then emits a
 * signal with the object that asked for it. The UI mode, model edit mode and rotate mode together
 * decide dragging and facet highlighting, and the UI mode and support edit mode decide the
 * highlight type, so each of those setters works from the stored values of the others.
 */
#include "back/UiStateMgr.h"

#include "back/GraphMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"

#include <QApplication>
#include <QFont>
#include <QThread>

#include <algorithm>

using namespace graph;

namespace {

// One row per font size. The first column is the base size that the application's style sheet
// uses.
const int kFontPixels[3][UiStateMgr::kFontPixelCount] = {
    {12, 14, 16, 18, 20},
    {18, 20, 22, 26, 30},
    {24, 28, 32, 36, 40},
};

GraphMgr* graphMgr()
{
    return Singleton<GraphMgr>::instance();
}

} // namespace

void UiStateMgr::initFontSize(FontSize size, int* pixels)
{
    // Sizes 0 and 1 pick their own row and anything else the last one, so an unexpected value
    // gives 24 to 40 pixels instead of reading past the table.
    const int* set = kFontPixels[size == 0 || size == 1 ? size : 2];
    std::copy(set, set + kFontPixelCount, pixels);
}

UiStateMgr::UiStateMgr() : QObject(nullptr)
{
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    m_fontSize = config->fontSize;
    initFontSize(m_fontSize, m_fontPixels);
    initFontSize(m_fontSize, m_signalPixels);
    m_machineId = config->machineId;
    // Nozzle sizes are kept per machine, so m_machineId must be set before this lookup.
    m_nozzleSize = config->nozzleSize.at(m_machineId);
    m_machine = DataMgr::machine(m_machineId);
}

void UiStateMgr::setCutKeepPartsPos(bool keep, QObject* source)
{
    m_cutKeepPartsPos = keep;
    emit cutKeepPartsPosChanged(keep, source);
}

void UiStateMgr::setFontSize(FontSize size, QObject*)
{
    initFontSize(size, m_fontPixels);
    initFontSize(size, m_signalPixels);
    m_fontSize = size;
    // The new font first, so that every window sizing itself on the signal measures its texts
    // in it rather than in the old one.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(getFontStyleSheet());
    emit fontSizeChanged(size, m_signalPixels, this);
}

void UiStateMgr::setMachineId(DMachineId id, QObject* source)
{
    // Looked up before anything is stored, so a lookup that throws leaves settings and scene as
    // they were.
    const DatMachine& machine = DataMgr::machine(id);
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    config->machineId = id;
    ConfigMgr::syncHistory();
    applyMachine(machine, source);
}

void UiStateMgr::setMachineForTest(const DatMachine& machine, QObject* source)
{
    // Leaves the settings alone: the stored machine id stays what it was.
    applyMachine(machine, source);
}

void UiStateMgr::applyMachine(const DatMachine& machine, QObject* source)
{
    graphMgr()->setFrameSize(machine.frameSizeX, machine.frameSizeY, machine.frameSizeZ);
    graphMgr()->setFrameSpace(machine.frameSpace);
    // Kept for the signal, which reports both the new and the previous machine.
    const DMachineId lastId = m_machineId;
    m_machineId = machine.id;
    m_machine = machine;
    emit machineIdChanged(machine.id, lastId, source);
}

void UiStateMgr::setNozzleSize(float size, QObject* source)
{
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    // Stored under the current machine; the sizes of the other machines stay unchanged.
    config->nozzleSize.at(m_machineId) = size;
    ConfigMgr::syncHistory();
    m_nozzleSize = size;
    emit nozzleSizeChanged(size, source);
}

void UiStateMgr::setModelEditMode(ModelEditMode mode, QObject* source)
{
    // Modes other than 0, 1 and 2 leave dragging off. Mode 1 drags only in rotate mode 0; in
    // rotate mode 1 it gives DM_NONE, and facets are highlighted instead while the UI mode is 0.
    DraggingMode dragging = DM_NONE;
    if (mode == 0)
        dragging = DM_TRANSLATE;
    else if (mode == 1)
        dragging = m_modelRotateMode == 0 ? DM_ROTATE : DM_NONE;
    else if (mode == 2)
        dragging = DM_SCALE;
    graphMgr()->setDraggingMode(dragging);
    // Tests the `mode` argument, because m_modelEditMode still holds the old value here.
    graphMgr()->enableFacetHighlight(mode == 1 && m_uiMode == 0 && m_modelRotateMode == 1);
    graphMgr()->showPickedFacet(false);
    m_modelEditMode = mode;
    emit modelEditModeChanged(mode, source);
}

void UiStateMgr::setModelRotateMode(ModelRotateMode mode, QObject* source)
{
    // Outside edit mode 1 the dragging mode belongs to another tool and is left alone;
    // setModelEditMode() reads the stored rotate mode when edit mode 1 is entered.
    if (m_modelEditMode == 1)
        graphMgr()->setDraggingMode(mode == 0 ? DM_ROTATE : DM_NONE);
    // The same three-part condition stands in setModelEditMode() and applyUiMode(), each with its
    // own new value in place of the stored one; keep them in step.
    graphMgr()->enableFacetHighlight(m_uiMode == 0 && m_modelEditMode == 1 && mode == 1);
    graphMgr()->showPickedFacet(false);
    m_modelRotateMode = mode;
    emit modelRotateModeChanged(mode, source);
}

void UiStateMgr::setModelCutDir(ModelCutDir dir, QObject* source)
{
    m_modelCutDir = dir;
    emit modelCutModeChanged(dir, source);
}

void UiStateMgr::setSupportEditMode(SupportEditMode mode, QObject* source)
{
    GraphMgr* graph = graphMgr();
    if (mode != 0) {
        graph->resetPreviewedSupport();
        graph->clearVisualSlice();
    } else {
        graph->clearSupportPickState();
    }
    // The same mapping as in applyUiMode(). UI mode 0 gives type 1 whatever the support mode is;
    // in UI mode 2, support modes 2, 1 and 0 give types 1, 3 and 0.
    if (m_uiMode == 0 || (m_uiMode == 2 && mode == 2)) {
        graph->setHighlightType(static_cast<HighlightType>(1));
        graph->clearPickedSupports();
    } else if (m_uiMode == 2 && mode == 1) {
        // Removing supports keeps the picked ones: they are what goes.
        graph->setHighlightType(static_cast<HighlightType>(3));
    } else {
        graph->setHighlightType(static_cast<HighlightType>(0));
        graph->clearPickedSupports();
    }
    m_supportEditMode = mode;
    emit supportEditModeChanged(mode, source);
}

void UiStateMgr::setPrimeTowerEditMode(PrimeTowerEditMode mode, QObject*)
{
    if (mode == 1)
        graphMgr()->showPreviewPrimeTower(false);
    // Unlike the other mode setters, this one emits no signal.
    m_primeTowerEditMode = mode;
}

void UiStateMgr::setUiMode(UiMode mode, QObject* source)
{
    // The load task switches to the preview from the task thread; the scene is drawn on
    // this object's thread, so the change happens there, after the relays already queued.
    if (QThread::currentThread() != thread()) {
        // The caller goes on before the change is made, so m_uiMode may still be the old mode when
        // this returns. `source` is held as a plain pointer and must outlive the queued call.
        QMetaObject::invokeMethod(
            this, [this, mode, source] { setUiMode(mode, source); }, Qt::QueuedConnection);
        return;
    }
    // Runs before m_uiMode changes and therefore works from its argument alone; receivers of the
    // signal find scene and member already switched.
    applyUiMode(mode);
    const UiMode lastMode = m_uiMode;
    m_uiMode = mode;
    emit uiModeChanged(mode, lastMode, source);
}

void UiStateMgr::applyUiMode(UiMode mode)
{
    GraphMgr* graph = graphMgr();
    // Indexed by UI mode. The entry for mode 3 is not used, but it keeps RM_PRIME_TOWER_EDIT at
    // index 4.
    static const RenderMode kRenderModes[] = {RM_MODEL_EDIT, RM_PREVIEW, RM_SUPPORT_EDIT, RM_SCAFFOLD_EDIT,
                                              RM_PRIME_TOWER_EDIT};
    // Variable-layer-height editing and unknown modes keep the scene's render mode.
    if (mode >= 0 && mode <= 4 && mode != 3)
        graph->setRenderMode(kRenderModes[mode]);
    graph->enableFacetHighlight(mode == 0 && m_modelEditMode == 1 && m_modelRotateMode == 1);
    HighlightType highlight = static_cast<HighlightType>(0);
    if (mode == 0 || (mode == 2 && m_supportEditMode == 2))
        highlight = static_cast<HighlightType>(1);
    else if (mode == 2 && m_supportEditMode == 1)
        highlight = static_cast<HighlightType>(3);
    graph->setHighlightType(highlight);
    // Picked supports survive only under type 3, where they are the ones to be removed.
    if (highlight != 3)
        graph->clearPickedSupports();
    if (mode == 4)
        graph->syncPrimeTowerConfig();
}

QString UiStateMgr::getFontStyleSheet() const
{
    return fontStyleSheet(Singleton<ConfigMgr>::instance()->language.get(), QFont().defaultFamily(),
                          m_fontPixels[0]);
}

QString UiStateMgr::fontStyleSheet(const QString& language, const QString& defaultFamily, int basePixels)
{
    // Both conditions must hold: "ru_RU" with SimSun and 18 gives Times New Roman at 18px, while
    // any other default family keeps its font and gets just the size.
    if (language.startsWith(QLatin1String("ru_")) && defaultFamily == QLatin1String("SimSun"))
        return QStringLiteral("QWidget{font-family:Times New Roman;font-size:%1px;}").arg(basePixels);
    return QStringLiteral("QWidget{font-size:%1px;}").arg(basePixels);
}
