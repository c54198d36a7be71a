#pragma once

#include "settings/CfgPrimeTower.h"
#include "settings/CfgSupport.h"
#include "settings/DatLanguage.h"
#include "settings/DatMachine.h"
#include "settings/DatMaterial.h"
#include "settings/DatSolution.h"
#include "utils/Singleton.h"

#include <QString>
#include <QVector>

// The built-in, read-only catalogue: languages, machines with their built-in presets,
// materials and the factory defaults of the support and prime-tower options. Built once
// on first use and never changed, so lookups need no lock and their references stay valid.
// Lookups of keys the catalogue lacks throw std::runtime_error.
class DataMgr
{
public:
    static const DatLanguage& language(const QString& code);
    static const DatMachine& machine(int machineId);
    static const DatMaterial& material(int materialId);
    static const QVector<SlicePref>& solution(int machineId, float nozzleSize, int materialId);
    static const QVector<SlicePref>& solutionMixed(int machineId, float nozzleSize, int materialA,
                                                   int materialB);
    static const QVector<SlicePrefExpert>& solutionExpert(int machineId, float nozzleSize,
                                                          const QString& name);
    static bool findSolutionMixed(int machineId, float nozzleSize, int materialA, int materialB);
    static bool findSolutionExpert(int machineId, float nozzleSize, const QString& name);

    // Building blocks of the catalogue.
    static void initMachineBase(DatMachine& machine);
    static void initBasePrefs(QVector<SlicePref>& prefs, int n);
    static void initBasePrefsExpert(QVector<SlicePrefExpert>& prefs, int n);
    static void initBasePrefsOskaru3(QVector<SlicePref>& prefs, int n);
    static void initBasePrefsOskaru3Expert(QVector<SlicePrefExpert>& prefs, int n);
    static void initOskaru3Sln(DatSolution& sln);
    static void initOskaru3SlnExpert(DatSolution& sln);
    static void initHalvern2Sln(DatSolution& sln);
    static void initHalvern2SlnExpert(DatSolution& sln);

    CfgSupport m_supportCfg;
    CfgPrimeTower m_primeTowerCfg;
    QVector<DatLanguage> m_languages;
    QVector<DatMachine> m_machines;
    QVector<DatMaterial> m_materials;

private:
    friend class Singleton<DataMgr>;
    DataMgr();

    void initSupportCfg();
    void initPrimeTowerCfg();
    void initLanguage();
    void initMachine();
    void initMaterial();

    static const DatSolution& nozzleSolution(int machineId, float nozzleSize);
};
