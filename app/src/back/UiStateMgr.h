#pragma once

#include "settings/DatMachine.h"
#include "utils/Singleton.h"

#include <QObject>
#include <QString>

// 0 model editing, 1 print preview, 2 support editing, 3 variable-layer-height editing,
// 4 prime-tower editing.
using UiMode = int;
// 0 move, 1 rotate, 2 scale, 3 cut, 4 head assignment, 5 view.
using ModelEditMode = int;
// 0 free rotation with the gizmo, 1 lay a picked face flat.
using ModelRotateMode = int;
// 1, 2, 3: the cut plane normal to X, Y or Z; anything else: no axis plane.
using ModelCutDir = int;
// 0 add supports, 1 remove supports, 2 pick models.
using SupportEditMode = int;
// 0 place the tower, 1 remove it.
using PrimeTowerEditMode = int;
// 0, 1, 2; any other value sizes like 2.
using FontSize = int;

// The state several widgets must agree on. Each setter applies its side effects on the
// document and the settings, stores the value and emits its signal (also when the value did
// not change) carrying the object that asked, so a widget can tell its own changes apart.
// GUI thread; only setUiMode may be called from elsewhere, and then runs there queued.
class UiStateMgr : public QObject, public Singleton<UiStateMgr>
{
    Q_OBJECT

public:
    static constexpr int kFontPixelCount = 5;
    // Writes the five pixel sizes of a preset, smallest first.
    static void initFontSize(FontSize size, int* pixels);

    void setCutKeepPartsPos(bool keep, QObject* source);
    void setFontSize(FontSize size, QObject* source);
    // An id outside the catalogue throws and changes nothing.
    void setMachineId(DMachineId id, QObject* source);
    // For tests: makes `machine` current as setMachineId does, but takes the record as given
    // (the catalogue holds few machines) and leaves the settings file alone. The nozzle size
    // stays as it is.
    void setMachineForTest(const DatMachine& machine, QObject* source);
    void setNozzleSize(float size, QObject* source);
    void setModelEditMode(ModelEditMode mode, QObject* source);
    void setModelRotateMode(ModelRotateMode mode, QObject* source);
    void setModelCutDir(ModelCutDir dir, QObject* source);
    void setSupportEditMode(SupportEditMode mode, QObject* source);
    // Emits nothing.
    void setPrimeTowerEditMode(PrimeTowerEditMode mode, QObject* source);
    void setUiMode(UiMode mode, QObject* source);

    // The application style sheet of the current preset.
    QString getFontStyleSheet() const;
    // The same for given inputs: the default font family is the system's.
    static QString fontStyleSheet(const QString& language, const QString& defaultFamily, int basePixels);

    bool cutKeepPartsPos() const { return m_cutKeepPartsPos; }
    FontSize fontSize() const { return m_fontSize; }
    // The five pixel sizes of the current preset.
    const int* fontPixels() const { return m_fontPixels; }
    DMachineId machineId() const { return m_machineId; }
    const DatMachine& machine() const { return m_machine; }
    float nozzleSize() const { return m_nozzleSize; }
    ModelEditMode modelEditMode() const { return m_modelEditMode; }
    ModelRotateMode modelRotateMode() const { return m_modelRotateMode; }
    ModelCutDir modelCutDir() const { return m_modelCutDir; }
    SupportEditMode supportEditMode() const { return m_supportEditMode; }
    PrimeTowerEditMode primeTowerEditMode() const { return m_primeTowerEditMode; }
    UiMode uiMode() const { return m_uiMode; }

signals:
    void cutKeepPartsPosChanged(bool keepPos, QObject* source);
    // `pixels` stays valid as long as the manager lives; `source` is the manager itself.
    void fontSizeChanged(int size, int* pixels, QObject* source);
    void machineIdChanged(int id, int lastId, QObject* source);
    void nozzleSizeChanged(float size, QObject* source);
    void modelEditModeChanged(int mode, QObject* source);
    void modelRotateModeChanged(int mode, QObject* source);
    void modelCutModeChanged(int mode, QObject* source);
    void supportEditModeChanged(int mode, QObject* source);
    void uiModeChanged(int mode, int lastMode, QObject* source);

private:
    friend class Singleton<UiStateMgr>;
    UiStateMgr();

    void applyMachine(const DatMachine& machine, QObject* source);
    void applyUiMode(UiMode mode);

    bool m_cutKeepPartsPos = false;
    int m_fontPixels[kFontPixelCount] = {};
    int m_signalPixels[kFontPixelCount] = {};
    FontSize m_fontSize = 0;
    DMachineId m_machineId = 0;
    float m_nozzleSize = 0.0f;
    ModelEditMode m_modelEditMode = 5;
    ModelRotateMode m_modelRotateMode = 0;
    ModelCutDir m_modelCutDir = 0;
    SupportEditMode m_supportEditMode = 0;
    PrimeTowerEditMode m_primeTowerEditMode = 0;
    UiMode m_uiMode = 0;
    DatMachine m_machine;
};
