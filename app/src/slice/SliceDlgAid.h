#pragma once

#include "back/tasks/TaskSlice.h"
#include "settings/DatMachine.h"
#include "utils/Singleton.h"

#include "front/SliceProfile.h"

#include "GraphTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QFileInfo;
class QWidget;

// Turns the settings of both slicing dialogs into a run: the base of every profile, the
// output name a printer can take, the thumbnails, the slicing task, and afterwards the
// preview and the print on the printer that was current when the run began.
// GUI thread only; only the task runs elsewhere.
class SliceDlgAid : public QObject, public Singleton<SliceDlgAid>
{
public:
    // Longest output file name, in UTF-8 bytes with its extension.
    static constexpr int kMaxNameBytes = 36;
    static constexpr int kMaxNameBytesX3g = 30;

    // The slicing task, moved to the task thread before main runs; arguments are copied in
    // before every run.
    static TaskSlice s_sliceTask;

    // The base configuration of the engine folder and the current machine. False, with the
    // machine fields left alone, when the configuration cannot be read.
    bool getBaseProfile(engine::SliceProfile& profile);
    // The same with the engine folder given.
    bool getBaseProfile(engine::SliceProfile& profile, const QString& engineDir);
    void getPrimeTowerProfile(engine::SliceProfile& profile);
    // The profile of the slicing dialog in use (basic or expert, as the preferences choose) with
    // the settings it opens with for the current machine, read as its OK reads them; false, with
    // the engine's defaults, when the base configuration cannot be read.
    bool getOpeningProfile(engine::SliceProfile& profile);
    // How far from the plate's edges Maximum keeps the models so that what the opening profile
    // lays round them fits: raft, brim, wall and prime pad.
    float maximumMargin();
    // How much lower than the machine Maximum keeps the models' top so that the raft under them
    // and the last layer fit.
    float maximumHeightRoom();
    // Catalogue materials with a code in the printer file are stored; others change nothing.
    static void convertMaterial(int materialId, engine::PrintMaterial& material);
    static int getStartEndFlavor(const DatMachine& machine);
    static QString getFilter(bool x3g);
    // The name shortened to at most `maxBytes` of UTF-8 with its extension, cut between
    // characters; empty when not one character of the name fits.
    static QString getShortName(const QFileInfo& info, int maxBytes);
    // Asks for the output file, named after the newest of the models to slice (of all on the
    // plate when none are given), offering a shorter name where the printer cannot take the
    // chosen one. True with a path the run can write; the file there stays until the run
    // has replaced it.
    bool getSaveName(QString& path, QWidget* parent, const graph::ModelPtrs& sliced = {});
    // The models a run can slice, in `models`: with models off the platform the user is asked
    // whether to slice without them, their names then in `leftOut`. False, the user told, when
    // no model lies on the platform or the user answers no.
    bool takeModelsOnPlate(QWidget* parent, graph::ModelPtrs& models, QStringList& leftOut);
    // A shown tower off the platform: the user is asked whether to slice without it, its name
    // then added to `leftOut`. False when the user answers no.
    bool takeTowerOnPlate(QWidget* parent, QStringList& leftOut);
    // Whether the run prints the tower: shown, and on the platform (one off it is left out).
    static bool printsPrimeTower();
    // True when the run started; a busy task thread is refused with a box and nothing
    // waits for a run. The models named in `leftOut` are named again when the run has finished.
    bool startSlice(const QString& path, const engine::SliceProfile& profile, graph::ModelPtrs& models,
                    bool preview, bool print, const QStringList& leftOut = {});

    void onTaskFinished(TaskBase* task);

private:
    // While the user is asked whether to abort the run, its end is held; a Yes drops what
    // follows the run, however the run stood when the answer came.
    void onAbortAsked(TaskBase* task);
    void onAbortAnswered(TaskBase* task, bool yes);

    friend class Singleton<SliceDlgAid>;
    SliceDlgAid();

    void onTaskEnded();
    int nameLimit() const;
    bool askShorten(const QString& shortName, QWidget* parent) const;
    void tellLeftOut();

    bool m_active = false;
    bool m_holding = false;
    TaskBase* m_heldEnd = nullptr; // the end that came while the question was open
    bool m_previewAfter = false;
    bool m_printAfter = false;
    int m_connectionId = -1;
    QString m_outputPath;
    DatMachine m_machine; // the machine the run slices for
    QStringList m_leftOut;
};
