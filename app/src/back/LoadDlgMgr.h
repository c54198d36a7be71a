#pragma once

#include "back/BoxQueue.h"
#include "back/tasks/TaskLoadFile.h"
#include "back/tasks/TaskRepairModel.h"
#include "back/tasks/TaskSaveFile.h"
#include "utils/Singleton.h"

#include "GraphTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QWidget;
class TaskBase;

// Every way of opening or saving a document passes here: the File menu, the recent files,
// drops on the view, the command line, the desktop's open request, the preview of a sliced
// file and the save question before a document is thrown away. It decides which files the
// current mode takes, runs the dialogs and questions, and leaves the work to the load,
// save and repair tasks. GUI thread only.
class LoadDlgMgr : public QObject
{
    Q_OBJECT

public:
    static TaskLoadFile s_loadTask;
    static TaskRepairModel s_repairTask;
    static TaskSaveFile s_saveTask;

    // The files that may be opened together in the current mode, in their order; empty
    // when a file that must be opened alone comes with others.
    QStringList getAcceptedFileList(const QStringList& files);
    // Asks for a file to write, starting in the last folder used; empty when cancelled.
    QString getSaveFileName(const QString& filter, QWidget* parent);
    // The same, offering the base name of `namedAfter` (a file or project path).
    QString getSaveFileName(const QString& filter, QWidget* parent, const QString& namedAfter);
    // Offers to save unsaved changes before the caller throws the document away; true
    // when the caller may go on (saved, or the user chose not to save).
    bool questionSaveAndWait(const QString& text);
    // The same in two steps, for a caller with more to ask before anything is done: the
    // question, and for a new project the file to write, are asked first (`refuseBusy`: a
    // running task refuses a Yes at once), then the choice is carried out.
    struct SaveChoice
    {
        bool goOn;    // false: cancelled
        bool save;
        QString name; // the file of a new project
    };
    SaveChoice askSave(const QString& text, bool refuseBusy);
    bool saveAndWait(const SaveChoice& choice);
    // Opens what the user chose (menu, command line): a choice the current mode does not
    // take is refused with a box that says why.
    bool openFiles(const QStringList& chosen);

signals:
    void fileLoaded(const QString& fileName);
    void imageSelected(const QString& fileName);

public slots:
    bool loadFile();
    bool loadFile(const QString& fileName);
    bool loadFile(const QStringList& fileList);
    bool repairModels(const graph::ModelPtrs& modelList);
    void saveFileAs();
    bool saveProj();

private slots:
    void onModelLoaded(graph::ModelPtrs idList);
    void onModelRepaired();
    void onSaveProjErrored(TaskBase* task);
    void onTaskStoped();

private:
    friend class Singleton<LoadDlgMgr>;
    LoadDlgMgr();

    bool refuseWhileBusy();
    void showBusy();
    bool startTask(TaskBase* task);
    void placeLoaded(const graph::ModelPtrs& models);
    void offerRepair(const graph::ModelPtrs& models);
    void askOnPlatform(const graph::ModelPtrs& loaded);
    void askRepair(const graph::ModelPtrs& loaded);
    void tell(const QString& text);
    void whenTaskThreadFree(std::function<void()> edit);
    bool askSupportsLost(const QString& fileName);
    bool startSave(QImage& thumbnail, const QString& fileName, bool saveAs);

    bool m_saveOk = false;
    // What the user chose for loaded models while a task still ran (the load itself goes
    // on with the next files): the document takes no edits then and the task thread no
    // repair, so the choices wait, in order, until the thread is free.
    std::deque<std::function<void()>> m_pendingEdits;
};
