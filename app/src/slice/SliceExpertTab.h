#pragma once

#include "settings/SlicePrefExpert.h"
#include "widgets/ClampSpin.h"
#include "slice/HeightTempDlg.h"
#include "slice/PauseEditDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <array>
#include <map>
#include <memory>
#include <vector>

// Every parameter of one expert slicing record on nine pages. The dialog shows a record
// with loadPref, reads it back with getPref and adapts the rows to the machine with
// initState; edits are reported with configChanged and stored by the dialog.
class SliceExpertTab : public QTabWidget
{
    Q_OBJECT

public:
    // The rows, in page and group order; the row table below has one entry per id.
    enum RowId {
        // General
        LayerHeightMode, LayerHeight, FirstHeight, EditVarLHeight,
        RightTemp, LeftTemp, PlatTemp,
        SupportMaterial, Adapt,
        BaseSpeed, TravelSpeed, MinSpeed, FirstMaxSpeed, FirstMaxTravelSpeed,
        RightRetractLen, RightRetractSpeed, LeftRetractLen, LeftRetractSpeed, ReduceRetraction,
        // Perimeter
        ShellCnt, MaxOverlap,
        StartMode, StartRightX, StartRightY, StartLeftX, StartLeftY, AlterableStart,
        OuterSpeed, OuterMaxSpeed, VisibleInnerSpeed, InvisibleInnerSpeed,
        // Infill
        TopSolidCnt, BottomSolidCnt, Density, Pattern, StartAngle, CrossAngle, InfillOverlap, VaseMode,
        SolidSpeed, SparseSpeed,
        SolidCombineCnt, SparseCombineCnt, CombineArea,
        InsideSolidInterval, InsideSolidCnt,
        // Supports
        SupportEnable, SupportExtruder,
        TreeSpeed, TreeSpaceXy, TreeShellCnt, TreeLiftTravel,
        LineSpeed, LineSpaceXy, LineSpaceZ, LineSpaceRaft, PathShape, PathDensity, PathSpace,
        PathAngle, LineThickness, LineTopSolidCnt, LineOutline,
        // Raft
        RaftEnable, RaftExtruder, RaftMargin, RaftAboveLift, RaftAboveMaxSpeed,
        RaftBottomHeight, RaftBottomPathWidth, RaftBottomDensity, RaftBottomSpeed,
        RaftMiddleHeight, RaftMiddleCnt, RaftMiddleSpeed,
        RaftTopHeight, RaftTopCrossAngle, RaftTopCnt, RaftTopSpeed,
        // Additions
        PreExtrudeEnable, PreExtrudeMargin, PreExtrudeLen, PreExtrudeSpeed,
        WallEnable, WallShellCnt, WallMargin, WallSpeed, WallExcludeInterior,
        BrimEnable, BrimExtruder, BrimMargin, BrimLayerCnt, BrimSpeed, BrimExcludeInterior,
        PrimeTowerSpeed,
        // Cooling
        DeceArea, DelayArea, DelayMaxTime,
        ChamberTemp, ChamberFanSpeed,
        FanMode, FanHeight, ExtFanMode,
        HeightTempsR, HeightTempsL, HeightTempPlat,
        // Advanced
        VoltageX, VoltageY, VoltageZ, VoltageA, VoltageB,
        BridgeEnable, BridgeArea, BridgeSpeed,
        PathWidth, PathPrecision, ExtrusionRatio, FirstExtrusionRatio,
        // Others
        OffsetEnable, OffsetOuter, OffsetInner, OffsetZ,
        PauseHeights,
        SequentialPrinting, NozzleMarginXR, NozzleMarginYR, NozzleMarginXL, NozzleMarginYL,
        GantryHeight,
        RowCount
    };

    enum class Kind { Spin, Combo, ListEdit, Button };
    // How a row's value moves between the tab and the record; everything but Plain has
    // its own lines in getPref or loadPref.
    enum class Exchange {
        None,         // buttons, list boxes and the support material box: by hand
        Plain,        // copied both ways
        IfEnabled,    // written only when reading all or the box is enabled
        ZeroForSlice, // as IfEnabled, and 0 for slicing when skipped
        WhenShape,    // written when reading all or "Path Shape" is enabled
        WhenNonZero,  // written when reading all or the value is not 0
        ExtruderPick, // loaded with the material mode; see getPref
        Wall,         // loaded with the material mode, written plainly
        Mixed,        // by the material mode, both ways
        Shown         // machine values, never read back
    };
    struct Item
    {
        int text;
        int data;
        int tip; // -1: none
    };
    struct Group
    {
        int page;
        int column;
        int title;
        bool colon; // titled like a label
    };
    using FloatField = float SlicePrefExpert::*;
    struct Row
    {
        RowId id;
        int group;    // index into groups()
        int label;    // TextId, -1: no label
        Kind kind;
        double minimum, maximum;
        int decimals;
        double step;
        const char* suffix; // literal, followed by the text suffixId when that is not -1
        int suffixId;
        int tip;            // -1: none
        const char* tipArg; // argument of the tooltip text, followed by the text tipArgId
        int tipArgId;
        int buttonTip;      // tooltip of a list's "Edit" button
        Exchange exchange;
        FloatField spinField;  // spin boxes
        const char* comboField; // combo boxes: key of SlicePrefExpert::fields()
        // Mixed rows: the fields with the models on the right extruder, and otherwise.
        FloatField modelsRight, modelsLeft;
        const Item* items;
        int itemCnt;
        bool boolItems; // item data are bool rather than int
    };
    static const std::vector<Group>& groups();
    static const std::array<Row, RowCount>& rows();

    SliceExpertTab();
    ~SliceExpertTab() override;

    void initState();
    void getExtruderUsed(bool& right, bool& left);
    bool checkResetSupportExtruder();
    void getPref(SlicePrefExpert& pref, bool readAll, bool forSlice);
    void getMixRelatedPref(SlicePrefExpert& pref, bool readAll, bool forSlice);
    void loadPref(const SlicePrefExpert& pref);
    void loadMixRelatedPref(const SlicePrefExpert& pref);
    void adjustSize();

    // The row's widgets, for the dialog and the tests; null where the row has none.
    QLabel* label(RowId id) const { return m_labels[id].get(); }
    QWidget* rowWidget(RowId id) const { return m_widgets[id].get(); }
    ClampSpin* spin(RowId id) const;
    QComboBox* combo(RowId id) const;
    QPushButton* button(RowId id) const;
    QPushButton* editButton(RowId id) const { return m_editButtons[id].get(); }
    QGroupBox* group(int index) const { return m_groups[index].get(); }
    HeightTempDlg& heightTempDlg() { return m_heightTempDlg; }
    PauseEditDlg& pauseDlg() { return m_pauseDlg; }

signals:
    void configChanged();

public slots:
    void onAdaptSolubleSupport();
    void onEditPause();
    void onEditHeightTemp();
    void onEditVariableLayerHeight();
    void onExtruderUseChanged();
    void onFanModeChanged();
    void onInfillPatternChanged();
    void onLayerHeightModeChanged();
    void onLayerHeightChanged();
    void onLineSupportPathShapeChanged();
    void onModelSizeChanged();
    void onPerimeterStartModeChanged();
    void onSupportExtruderChanged();
    void onVaseModeChanged();

protected:
    void changeEvent(QEvent* e) override;

private:
    void build();
    void setupLayout();
    void translate();
    void retitleByMachine();
    void connectEvent();

    void showRow(RowId id, bool on);
    void showAndEnable(RowId id, bool on);
    double value(RowId id) const;
    void setValue(RowId id, double v);
    QVariant data(RowId id) const;
    void select(RowId id, const QVariant& data);
    void selectRecordValue(RowId id, const SlicePrefExpert& pref);
    void writeRecordValue(RowId id, SlicePrefExpert& pref) const;
    bool modelsOnRight() const;
    void setTempMaxima(const SlicePrefExpert& pref);
    void fillSupportMaterials();
    void fillPairs(RowId id, const SlicePrefExpert::Float2Vec& pairs);
    void fillPauses(const QVector<double>& heights);
    SlicePrefExpert::Float2Vec pairsOf(RowId id) const;

    // Declared first so that the widgets go before their pages: each is deleted once, by
    // its owner, and leaves its parent on the way.
    std::array<std::unique_ptr<QWidget>, 9> m_pages;
    std::vector<std::unique_ptr<QGroupBox>> m_groups;
    std::array<std::unique_ptr<QLabel>, RowCount> m_labels;
    std::array<std::unique_ptr<QWidget>, RowCount> m_widgets;
    std::array<std::unique_ptr<QPushButton>, RowCount> m_editButtons;

    HeightTempDlg m_heightTempDlg;
    PauseEditDlg m_pauseDlg;

    int m_materialId = -1;
    int m_supportMaterialId = -1;
    double m_topSolidCnt = 0;
    int m_supportExtruderIdx = 0;
    std::map<int, SolubleSupportPref> m_solubleSupportPrefs;
    bool m_stateInit = false;
};
