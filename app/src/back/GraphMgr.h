#pragma once

#include "utils/Singleton.h"

#include "AnaglyphParam.h"
#include "GcodeCommentValue.h"
#include "GcodeId.h"
#include "GradualLayer.h"
#include "GraphFactory.h"
#include "GraphTypes.h"
#include "ModelManager.h"
#include "SupportParam.h"
#include "SupportType.h"
#include "TextInfo.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QVector3D>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace graph
{
class EditManager;
class MaterialManager;
class ProjectManager;
class SceneManager;
} // namespace graph

Q_DECLARE_METATYPE(graph::GcodeId)

namespace cwslicer
{
struct slicer_config_t;
enum class TowerClash;
enum class LaidBeyond;
} // namespace cwslicer

// The one way from the user interface to the document. It forwards every request to the
// manager that owns the matter and turns each change into signals the widgets listen to.
//
// It lives on the GUI thread, made there with an OpenGL context current. The loading,
// repair, support, cut and save operations run on the task thread: they only compute and
// hand their results to the GUI thread through the queued underscore relays, whose slots
// change the document there. While a task that reads the document runs (documentBusy),
// the operations that would change it do nothing and emit nothing, so the task never sees
// a document edited under it; the camera, display options, hover and picks stay free.
class GraphMgr : public QObject, public Singleton<GraphMgr>
{
    Q_OBJECT

public:
    using ProgressCallback = graph::ProgressCallback;

    // --- task thread: results reach the document through the relays below
    // 0 success, 1 reading failed, 4 unsupported extension (the model manager's codes).
    int loadModel(const QString& path, ProgressCallback cb, void* user) { return loadModel(path, cb, user, nullptr); }
    // Ends early with the model manager's kStopped once `stop` is set.
    int loadModel(const QString& path, ProgressCallback cb, void* user, const std::atomic<bool>* stop);
    // 0 success, 1 no relief was made.
    int loadAnaglyphImage(const QImage& image, const QString& name, const graph::AnaglyphParam& param);
    int loadGcode(const QString& path, ProgressCallback cb, void* user);
    int loadProj(const QString& path, ProgressCallback cb, void* user);
    int repairModel(const graph::ModelPtrs& models, ProgressCallback cb, void* user);
    // 1 outside support editing or for an empty list; kSupportStopped when `stop` was found set.
    static constexpr int kSupportStopped = 5;
    int generateSupport(const graph::ModelPtrs& models, const support::SupportParam& param, ProgressCallback cb,
                        void* user, const std::atomic<bool>* stop = nullptr);
    int cutPickedModel(const graph::ModelPtrs& models, bool keepPos, ProgressCallback cb, void* user);
    // The saves answer 0 when the file was written, else why not: the system's error number,
    // or graph::ProjectManager::kNoCause.
    int saveModel(const QString& path, ProgressCallback cb, void* user);
    int saveProj(const QString& path, const QImage& thumbnail, ProgressCallback cb, void* user);
    // To the project's own path; writes only when there are unsaved changes, and fails
    // when they are there but the print preview is shown.
    int saveProj(const QImage& thumbnail, ProgressCallback cb, void* user);

    // --- file kinds: lower-case extensions without the dot
    QStringList getImgExtList();
    QStringList getModelExtList();
    QStringList getSlcExtList();
    QStringList getProjExtList();
    QStringList getGcodeExtList();
    QStringList getXGcodeExtList();
    QStringList getX3gExtList();

    // GUI thread. True when the document holds a model; an empty document yields a cleared
    // picture, a view whose context is lost none (false).
    bool getModelThumb(QImage& image, int width, int height, bool withSupport, bool transparent, float margin);

    // True while a task that reads or changes the document runs, except while the receivers
    // of a task's result signals run; widgets grey out the entries that would edit it.
    bool documentBusy() const;
    // Whether the document holds edits not yet saved, whatever is shown; isDirty() is
    // false during the print preview, so the question before closing asks this.
    bool hasUnsavedChanges();

    // --- drawing and camera
    void render();
    void setViewport(int x, int y, int width, int height);
    void setFrameSize(float width, float depth, float height);
    void setFrameSpace(float space);
    bool setViewMode(int x, int y);
    void yaw(float angle);
    void pitch(float angle);
    void scale(float factor);
    void mouseScale(int x, int y, float factor);
    void translate(int x1, int y1, int x2, int y2);
    void setProjectionMode(graph::ProjectionMode mode);
    void setRenderMode(graph::RenderMode mode);
    graph::RenderMode getRenderMode();

    // --- display options
    void setSteepAngle(float degrees);
    float getSteepAngle();
    void setClipPlane(float height);
    void clearVisualSlice();
    void setRotationBallRadius(float radius);
    void setModelGradualColorFlag(bool flag);
    void setModelCurrentHeightColor(float height, float r, float g, float b);
    void setModelGraudalLayerColors(const std::vector<graph::GradualLayer>& stops);
    void enableFacetHighlight(bool enable);
    void showPickedFacet(bool show);
    void highlightPickedFacet(int x, int y);
    void setHighlightType(graph::HighlightType type);

    // --- picking and the selection
    bool pointPick(int x, int y, bool hover);
    bool pointPickModel(int x, int y, bool hover);
    // The pointer left the view: the hover highlight, the ring under it and the prime tower's
    // ghost go.
    void dropHover();
    bool rectanglePick(int x1, int y1, int x2, int y2);
    void setPickMode(graph::PickMode mode);
    void clearPickedModel();
    void clearPickedSupports();
    void clearSupportPickState();
    void getPickedModelList(graph::ModelPtrs& models);
    int getPickedModelCnt();
    int getPickedSlcCnt();
    // The number of picked models; with none the outputs are left alone.
    int getPickedModelPos(float& x, float& y, float& z);
    int getPickedModelSize(float& x, float& y, float& z);
    bool hasSupportPicked();

    // --- document queries
    int getModelCnt();
    void getModelList(graph::ModelPtrs& models);
    void getModelAabb(QVector3D& min, QVector3D& max, bool withSupport);
    // The highest point of the models, supports included; 0 without models, whose box is empty.
    double getModelTop();
    QColor getModelColor(graph::ExtruderType extruder);
    int getModelSupportCnt();
    support::SupportType getCurrentSupportType();
    graph::FrameMode getFrameMode();
    void getExtruderUsed(bool& right, bool& left);
    bool isModelError(const graph::ModelPtr& model);
    // Whether the last repair of the model gave its faces back as they were.
    bool repairChangedNothing(const graph::ModelPtr& model);
    // The shells whose nesting the last repair of the model left open.
    std::vector<cwrepair::ShellLeftOpen> repairShellsLeftOpen(const graph::ModelPtr& model);
    // While `modelRepaired` is handled: the models whose repair was just put in.
    const graph::ModelPtrs& lastRepairedModels() const { return m_lastRepaired; }
    bool isModelInPlatform();
    // The printed models that reach outside the build volume's base or do not stand on the
    // platform; the slicer refuses them.
    graph::ModelPtrs modelsOffPlate();
    // The name the user knows the model by: that of the file it came from (a piece of a cut
    // adds its number); for a model without one, its size.
    QString modelName(const graph::ModelPtr& model);
    bool isModelListInPlatformOrCenter(const graph::ModelPtrs& models);
    bool hasSlc();
    QString getProjectName();
    QString getSceneName();
    // The same, named after the newest of `models` while the project is new.
    QString getSceneName(const graph::ModelPtrs& models);
    bool isProjNew();
    // Never true while the print preview is shown.
    bool isDirty();
    int sortModels(graph::ModelPtrs& models, float& space, float spacingX, float spacingY, float heightLimit);
    void removeUnrenderableModel();

    // --- edits of models: each change is one undoable step
    void movePickedModel(float dx, float dy, float dz);
    void rotatePickedModel(float axisX, float axisY, float axisZ, float angle);
    void scalePickedModel(float x, float y, float z);
    void mirrorPickedModel(graph::AxisType axis);
    void deleteModelList(const graph::ModelPtrs& models);
    void centerAndPlatformModelList(const graph::ModelPtrs& models);
    void layoutModelList(const graph::ModelPtrs& models);
    void levelModel(const graph::ModelPtr& model);
    void snapModel(int x, int y, bool& hasSupport);
    void setPickedModelExtruder(graph::ExtruderType extruder, graph::FrameMode mode);

    // --- dragging picked models with the mouse
    void setDraggingMode(graph::DraggingMode mode);
    void beginDragPickedModel(int x, int y);
    void dragPickedModel(int x, int y, bool vertical);
    void endDragPickedModel();
    // Appends the X, Y and Z texts that are set; the vector is not cleared.
    void getDragText(QVector<graph::TextInfo>& texts);

    // --- undo
    bool canUndoEdit();
    bool canRedoEdit();
    // The newest step of the history, null with none: what a pop-up keys what it showed on,
    // so that undo and redo bring it back.
    const void* lastEditStep();
    void clearUndoStack();

    // --- supports
    void addSupport(int x, int y, const support::SupportParam& param, bool previewOnly);
    bool beginAddSupport(int x, int y);
    void dragPreviewSupport(int x, int y, const support::SupportParam& param);
    void endAddSupport(int x, int y, const support::SupportParam& param);
    bool beginAddVSupport(int x, int y);
    void dragPreviewVSupport(int x, int y, const support::SupportParam& param);
    void endAddVSupport(int x, int y, const support::SupportParam& param);
    void mouseMoveForSupport(int x, int y, const support::SupportParam& param, bool showHeight, bool preview);
    void resetPreviewedSupport();
    bool deleteSupport(int x, int y);
    void removePickedModelSupport(bool undoable);
    void removeModelSupport(bool undoable);
    int getPickedModelSupportCnt();

    // --- prime tower
    bool isPrimeTowerShow();
    float getPrimeTowerSize();
    float getPrimeTowerThickness();
    bool isPrimeTowerOutOfFrame();
    // What the slicing with `config` would lay inside the shown tower's square: the models'
    // outlines on the plate, their supports (printed by `supportHead`, 0 right, 1 left), the
    // brim, the raft or the wall; `sequential` for one model after another.
    cwslicer::TowerClash primeTowerClash(const cwslicer::slicer_config_t& config, int supportHead, bool sequential);
    // What of the raft, brim or wall slicing `models` with `config` lays round them would reach
    // beyond a plate of `sizeX` by `sizeY` mm, and the models it is laid round; None and no models
    // where all of it lies on the plate.
    cwslicer::LaidBeyond laidBeyondPlate(const cwslicer::slicer_config_t& config, const graph::ModelPtrs& models,
                                         float sizeX, float sizeY, graph::ModelPtrs& laidRound);
    void getPrimeTowerPosition(float& x, float& y);
    void showPreviewPrimeTower(bool show);
    void setPreviewPrimeTowerPosition(int x, int y);
    void setPrimeTowerPosition(int x, int y);
    void deletePrimeTower(int x, int y);
    void syncPrimeTowerConfig();

    // --- cut plane
    void addCutPlane(graph::CutPlaneType type);
    void addCutPlane(float x1, float y1, float x2, float y2);
    void removeCutPlane();
    void setCutPlaneDist(float dist);
    // 0 while no cut plane exists.
    float getCutPlaneDist();
    // Whether the cut plane passes beside every picked model, none of them reaching across it;
    // false without a plane or a pick.
    bool cutPlaneMissesPicked();
    bool beginDragCutPlane(float x, float y);
    void dragCutPlane(float x, float y);
    void endDragCutPlane();

    // --- print preview
    int getGcodeLayerCnt();
    void setGcodeCurLayer(int layer);
    void getGcodeEstimated(float& time, float& right, float& left, float switchTime);
    float getGcodeEstimatedMaterial(graph::ExtruderType extruder);
    bool getGcodeCommentValue(graph::GcodeCommentValue& values);
    int getGcodeType();
    bool isGcodeInFrame();
    // The preview's box and the room the frame gives it, as isGcodeInFrame compares them: the
    // least X, Y and Z, then the most; false without a preview.
    bool getGcodeBoxAndRoom(float box[6], float room[6]);
    // Whether the file is a print the preview can show; cheap for G-code (see ModelManager).
    bool isPrintFile(const QString& path);

public slots:
    void setHomeView();
    void setTopView();
    void setBottomView();
    void setFrontView();
    void setBackView();
    void setLeftView();
    void setRightView();
    void setShowOutline(bool show);
    void setShowOverhang(bool show);
    void setVisualSlice(bool show);
    void pickAll();
    void newProj();
    void centerPickedModel();
    void onPlatformPickedModel();
    // Scales the picked models to fill the build volume less `margin` on each side of the plate
    // and `heightRoom` at the top.
    void maximizePickedModel(float margin, float heightRoom = 0.0f);
    void resetPickedModelPos();
    void resetPickedModelRotation();
    void resetPickedModelSize();
    void duplicatePickedModel();
    void deletePickedModel();
    void layoutModel(float space);
    void resetPickedModelExtruder();
    void resetModelExtruder();
    void undoEdit();
    void redoEdit();
    void deletePickedSupport();

signals:
    // Relays from the task thread to the slots below; nothing else connects to them.
    // `file`: the file the models were loaded from.
    void _modelLoaded(graph::ModelPtrs idList, QString file);
    void _gcodeLoaded(graph::GcodeId id);
    void _projectLoaded(graph::ProjectPtr ptr);
    void _modelRepaired(graph::ModelPtrs idList);
    void _supportGenerated(graph::SupportPtrs idList);
    void _modelCuted(graph::ModelPtrs idList, graph::ModelPtrs retList);

    void modelLoaded(graph::ModelPtrs idList);
    void projLoaded();
    void gcodeLoaded();
    void modelRepaired();
    void modelCntChanged();
    void pickedModelChanged();
    void pickedModelMoved();
    void pickedModelRotated();
    void pickedModelScaled();
    // After pickedModelScaled: the picked models are back at the size they were loaded with.
    void pickedModelSizeReset();
    void pickedModelMirrored();
    void pickedSupportChanged();
    void projStateUpdated();
    // Whatever the view draws changed: the view keeps its last frame until this comes.
    void sceneUpdated();
    void undoRedoEdit();
    void cutPosChanged();
    // A cut ended with nothing cut: its plane missed every model it was given, which stay picked.
    void cutMissed();

private slots:
    void onLoadModel(graph::ModelPtrs idList, QString file);
    void onLoadProject(graph::ProjectPtr ptr);
    void onLoadGcode(graph::GcodeId id);
    void onRepairModel(graph::ModelPtrs idList);
    void onSupportGenerated(graph::SupportPtrs idList);
    void onCutModel(graph::ModelPtrs idList, graph::ModelPtrs retList);
    // Where a cut that cut nothing is told: the GUI thread.
    void onNothingCut();
    void onTaskStoped();

private:
    friend class Singleton<GraphMgr>;
    GraphMgr();

    void registerTypes();
    void initScene();
    void initColors();
    void connectRelays();
    graph::ExtruderType loadHead() const;
    void emitPicks(graph::UpdateType update, bool hover, bool withSupports);
    void setView(graph::ViewMode mode);
    // Which signals follow a refused-or-done edit; see the .cpp.
    void emitEdit(bool done, std::initializer_list<void (GraphMgr::*)()> signalList);
    graph::ModelPtrs allModels();
    // `file` by value: a caller may name it by an entry of the list, which this changes.
    void noteLoadedFrom(const graph::ModelPtrs& models, QString file);
    friend class ResultScope;

    graph::GraphFactory m_factory;
    graph::SceneManager* m_scene = nullptr;
    graph::MaterialManager* m_material = nullptr;
    graph::ModelManager* m_model = nullptr;
    graph::ProjectManager* m_project = nullptr;
    graph::EditManager* m_edit = nullptr;
    // Depth of relay slots running: a worker hands its result over as its last use of the
    // document, so edits made while the result is applied (arranging freshly loaded
    // models, say) no longer disturb the task.
    int m_applyingResult = 0;
    // The cut plane is asked away right after the cut task starts, which reads it; it goes
    // once that task has ended.
    bool m_removeCutPlaneLater = false;
    graph::ModelPtrs m_lastRepaired;
    // The file each model on the plate came from, pieces of a cut model from its file; a
    // model no longer held anywhere is forgotten.
    std::vector<std::pair<std::weak_ptr<graph::Model>, QString>> m_loadedFrom;
};
