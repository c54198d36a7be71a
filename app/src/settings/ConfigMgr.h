#pragma once

#include "settings/CfgImg2Stl.h"
#include "settings/CfgPrimeTower.h"
#include "settings/CfgSlice.h"
#include "settings/CfgSliceExpert.h"
#include "settings/CfgSupport.h"
#include "settings/LockedValue.h"
#include "settings/WholeIniFile.h"
#include "settings/SliceEnums.h"
#include "settings/SlicePref.h"
#include "settings/SlicePrefExpert.h"
#include "utils/Singleton.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <map>

class PathMgr;

// The settings file "config" in the user folder and everything it remembers between runs.
// Members are named after their keys; callers change a member in place and then call the
// static sync operation of its group, which writes the whole group and flushes the file.
// Everything is used on the GUI thread, except `imaginaryVer` and `language`, which worker
// threads read and which therefore guard themselves.
class ConfigMgr
{
public:
    // Builds the table over the folders given instead of the platform's (tests).
    explicit ConfigMgr(const PathMgr& paths);
    ConfigMgr(const ConfigMgr&) = delete;
    ConfigMgr& operator=(const ConfigMgr&) = delete;

    // The machine question that a new or changed version asks at its first start was
    // answered: it does not come back.
    void confirmVersion();
    // One writer per group; the static forms write the one instance.
    static void syncGeneral();
    static void syncHistory();
    static void syncAd();
    static void syncSlice();
    static void syncSliceExpert();
    static void syncSupport();
    static void syncPrimeTower();
    static void syncImg2Stl();
    void writeGeneral();
    void writeHistory();
    void writeAd();
    void writeSlice();
    void writeSliceExpert();
    void writeSupport();
    void writePrimeTower();
    void writeImg2Stl();

    // Stored versions of the built-in presets. The references stay valid, at the same
    // address, for the whole run; a combination the tables do not hold, or a level the
    // preset lacks, throws std::out_of_range and changes nothing.
    static SlicePref& solution(int machineId, float nozzleSize, int materialId, SSln level);
    static SlicePref& solutionMixed(int machineId, float nozzleSize, int materialA,
                                    int materialB, SSln level);
    static SlicePrefExpert& solutionExpert(int machineId, float nozzleSize, const QString& name,
                                           SSln level);
    static void syncSolution(int machineId, float nozzleSize, int materialId, SSln level);
    static void syncSolutionMixed(int machineId, float nozzleSize, int materialA, int materialB,
                                  SSln level);
    static void syncSolutionExpert(int machineId, float nozzleSize, const QString& name);
    SlicePref& storedSolution(int machineId, float nozzleSize, int materialId, SSln level);
    SlicePref& storedSolutionMixed(int machineId, float nozzleSize, int materialA, int materialB,
                                   SSln level);
    SlicePrefExpert& storedSolutionExpert(int machineId, float nozzleSize, const QString& name,
                                          SSln level);
    // Unheld combinations write nothing.
    void writeSolution(int machineId, float nozzleSize, int materialId, SSln level);
    void writeSolutionMixed(int machineId, float nozzleSize, int materialA, int materialB,
                            SSln level);
    void writeSolutionExpert(int machineId, float nozzleSize, const QString& name);

    // Why the settings file was not read whole at the start (SafeIniFile::kReadWhole when it
    // was): then this run works on the defaults and never writes the file.
    int readCause() const { return m_readCause; }
    // The first write of this run that did not reach the settings file, handed over once: what
    // the user is told. Its cause is kWritten when there was none, or it was taken. A file not
    // read whole at the start is told once through readCause() instead.
    WholeIniFile::Unwritten takeWriteFailure();
    // Called on the writing thread at the first write of the run that fails, or at once when
    // one failed before a listener was set: the taker's cue.
    void setWriteFailureListener(std::function<void()> listener);

    // The language the settings file at `path` names, read without writing anything; the
    // default where it names none the catalogue holds.
    static QString storedLanguage(const QString& path);
    // The settings file in the user folder `userDir`.
    static QString fileIn(const QString& userDir);

    // First-run defaults from the screen and the system locale.
    static QString defaultLanguage();
    static int defaultFontSize();
    static QRect defaultWindowRect();
    // Their arithmetic, free of the platform.
    static QString languageForLocale(const QString& localeName);
    static int fontSizeForDpi(double logicalDpi);
    static QRect windowRectFor(const QRect& available, int titleBarHeight, int fontLevel);
    // Thickest prime-tower wall a tower of this size keeps, leaving it an inner edge.
    static double maxTowerWall(double size);

    static const char* const s_version;

    bool m_newConfig = false;
    bool m_versionChanged = false;
    QString version;

    // Group "general_".
    LockedValue<QString> imaginaryVer; // read by the update-check worker
    LockedValue<QString> language;     // read by the firmware watcher
    bool autoCheckUpdate = true;
    bool autoLayout = false;
    int defExtruder = 0;
    bool expertMode = false;
    float overhangThresh = 45.0f;
    // The range the overhang dialog offers; a stored angle outside it is not used.
    static constexpr float minOverhangThresh = 20.0f;
    static constexpr float maxOverhangThresh = 75.0f;
    int fontSize = 0;
    bool showOpenGLExcept = true;
    bool hideScanTip = false;
    bool hideBoardTip = false;

    // Group "history".
    QRect windowRect;
    QString loadFileDir;
    QStringList recentFile;
    QStringList recentIpPort;
    int connectMode = 0;
    int machineId = 6;
    bool orthographicView = false;
    bool showOutline = false;
    bool showSliceOutline = false;
    bool showSteepOverhang = false;
    std::map<int, float> nozzleSize; // by machine id; exactly the catalogue's machines

    // Group "ad".
    std::map<int, QDateTime> lastShowTimeMap;
    QList<int> disabledList;

    CfgSlice m_slice;
    CfgSliceExpert m_sliceExpert;
    CfgSupport m_support;
    CfgPrimeTower m_primeTower;
    CfgImg2Stl m_img2stl;

    QHash<int, QHash<float, QHash<int, QVector<SlicePref>>>> m_solution;
    QHash<int, QHash<float, QHash<int, QVector<SlicePref>>>> m_solutionMixed;
    QHash<int, QHash<float, QHash<QString, QVector<SlicePrefExpert>>>> m_solutionExpert;

private:
    WholeIniFile m_file;

public:
    // What the settings file holds, read and written through m_file.
    WholeIniFile& m_settings;
    // The settings file meant, also when it could not be opened.
    const QString& filePath() const { return m_path; }

private:
    friend class Singleton<ConfigMgr>;
    ConfigMgr();

    void initGeneral();
    void initHistory();
    void initAd();
    void checkValid();
    void checkResetConfig(bool otherVersion);
    void initSlice();
    void initSlicePref(int machineId, int raftDefault);
    void initSliceExpert();
    void initSupport();
    void initPrimeTower();
    void initImg2Stl();
    void checkSliceValid();
    void initSolution();
    void initSolutionMixed();
    void initSolutionExpert();

    // Ends every write: flush, and note it when the file could not be written.
    void flush();

    QString m_documentDir; // default of loadFileDir
    QString m_path;        // see filePath()
    int m_readCause = SafeIniFile::kReadWhole;
    WholeIniFile::Unwritten m_writeFailure;
    bool m_writeFailureNoted = false;
    std::function<void()> m_writeFailureListener;
};
