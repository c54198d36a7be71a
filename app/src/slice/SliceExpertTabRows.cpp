// The expert tab's rows and groups: one entry per widget, read by construction, texts,
// record exchange, connections and the tests alike.
#include "slice/SliceExpertTab.h"

namespace {

using R = SliceExpertTab::Row;
using K = SliceExpertTab::Kind;
using X = SliceExpertTab::Exchange;
using I = SliceExpertTab::Item;
using E = SlicePrefExpert;

// Each enumerator is an index into the table in groups(), so the two lists must keep the same
// order and length. GMiddle is 17, and entry 17 of the table is {4, 1, 333, true}. The compiler
// can't see a mismatch: a group inserted in one list but not the other would put the rows of the
// later groups under the wrong title, or on the wrong page.
enum GroupIdx {
    // Each line of this enum holds the groups of one page, starting with page 0, just as each line
    // of the groups() table does. The digit in GSpeed0, GSpeed1 and GSpeed2 is the page, which
    // keeps apart three groups that share title text 251.
    GLayer, GTemp, GAdapt, GSpeed0, GRetract,
    GThickness, GStart, GSpeed1,
    GInfill, GSpeed2, GCombine, GStrength,
    GSupport, GTree, GLinear,
    GRaft, GBottom, GMiddle, GTop,
    GPre, GWall, GBrim, GTower,
    GDelay, GChamber, GFan, GResetTemp,
    GVoltage, GBridge, GAdvanced,
    // GSequential is 32, the last of the 33 entries in groups(). A group added to this page after
    // it needs its table entry at the very end.
    GAdjust, GPause, GSequential
};

// The middle number is the value an item stands for, not its position: the first item carries 1
// and the second 0. Code that took the box's index for the value would swap the two answers.
// comboRow recognises this array by address and marks its data as bool.
const I kYesNo[] = {{443, 1, -1}, {444, 0, -1}};
// Data 0 and 1 are treated as bool because the array is named in comboRow. Unlike the yes/no
// items, the 0 comes first here, and each item has a tooltip of its own.
const I kLayerModes[] = {{234, 0, 739}, {235, 1, 740}};
// Position and data differ for all three items: the first carries 1, the second 2 and the third 0.
// Selection has to go by data, and reordering the items for display leaves the stored values
// alone.
const I kStartModes[] = {{286, 1, 634}, {287, 2, 635}, {288, 0, 636}};
const I kPatterns[] = {{247, 0, -1}, {248, 1, -1}, {249, 2, -1}, {250, 3, -1}};
// The codes are 0, 2 and 3, with no item for 1. They differ from those in kExtruders although the
// texts are the same: text 222 stands for 2 here and for 0 there. Sharing one array between the
// support row and the raft or brim rows would store a different choice from the one shown.
const I kSupportExtruders[] = {{259, 0, -1}, {222, 2, -1}, {223, 3, -1}};
// The data are 0 and 1 but stay int, since comboRow does not list this array among the bool ones.
const I kPathShapes[] = {{323, 0, -1}, {324, 1, -1}};
// Used by the raft and brim extruder rows. Text 259 comes first but carries 2, while 222 and 223
// carry 0 and 1.
const I kExtruders[] = {{259, 2, -1}, {222, 0, -1}, {223, 1, -1}};
const I kFanModes[] = {{260, 0, -1}, {261, 1, -1}, {262, 2, -1}, {263, 3, -1}, {264, 4, -1}};
// Repeats the first two items of kFanModes, with the same texts and data, for the ExtFanMode row.
const I kBackFans[] = {{260, 0, -1}, {261, 1, -1}};

// Builds the common spin box row, and the other spin helpers start from its result. The field is a
// pointer to a float member of the record, so a misspelt name fails to compile. The machine
// clearance rows pass nullptr with X::Shown because they have no field in the record. A row that
// names no exchange is copied both ways.
R spinRow(SliceExpertTab::RowId id, int group, int label, double lo, double hi, int dec, double step,
       const char* suffix, int tip, SliceExpertTab::FloatField field, X exchange = X::Plain)
{
    // The values are matched to the members of Row by position. A member added to or moved within
    // Row means changing this list, those in the other helpers and the two rows written out in
    // rows(). Several neighbours share a type, so a shifted value may still compile. The -1
    // entries mean "no text"; 0 can't serve for that, as it is a real text id.
    return {id, group, label, K::Spin, lo, hi, dec, step, suffix, -1, tip, nullptr, -1, -1,
            exchange, field, nullptr, nullptr, nullptr, nullptr, 0, false};
}

// A spin box whose suffix is a text: ℃ (0), ° (2), or " " and "Layers" (307).
R spinTextRow(SliceExpertTab::RowId id, int group, int label, double lo, double hi, int dec, double step,
           int suffixId, int tip, SliceExpertTab::FloatField field, X exchange = X::Plain)
{
    // The literal part comes before the text, so 307 needs a space between number and word, while
    // the degree signs follow the number directly. SolidCombineCnt passes 307 and gets " " plus
    // text 307; PlatTemp passes 0 and gets "" plus text 0. Another word used as a suffix would
    // need the same space.
    R row = spinRow(id, group, label, lo, hi, dec, step, suffixId == 307 ? " " : "", tip, field, exchange);
    // spinRow left this at -1, which would show the literal part alone.
    row.suffixId = suffixId;
    return row;
}

// Turns a finished spin row into one whose record field depends on which extruder prints the
// models. The first field applies with the models on the right, the second otherwise. Rows for the
// right extruder therefore pass model then support, and rows for the left pass support then model:
// RightTemp gives modelTemp, supportTemp and LeftTemp gives supportTemp, modelTemp. Swapping the
// pair in one row would make both extruders use the same field.
R mixed(R row, SliceExpertTab::FloatField modelsRight, SliceExpertTab::FloatField modelsLeft)
{
    // Replaces the Plain that spinRow set by default; otherwise the row would be exchanged as an
    // ordinary one and the two fields below would go unused. The row's own spinField, such as
    // rightTemp, is kept beside them.
    row.exchange = X::Mixed;
    row.modelsRight = modelsRight;
    row.modelsLeft = modelsLeft;
    return row;
}

// Adds the argument for a tooltip text that several rows can share: the voltage rows all use text
// 702 and differ in the letter passed here. It touches no member that mixed() sets, so the two can
// be nested in either order. The pointer is stored as it is, so the argument must outlive the
// table, as a string literal does.
R withTipArg(R row, const char* arg, int argId = -1)
{
    row.tipArg = arg;
    // The default of -1 adds nothing after the argument. RaftTopCnt passes "110" and 0, so its
    // argument is 110 followed by text 0, the ℃ sign.
    row.tipArgId = argId;
    return row;
}

// Builds a combo box row from one of the item arrays above. N is deduced from the array, so the
// item count follows when an item is added or removed. The row keeps a pointer to the items, which
// works because the arrays live as long as the program. The field is a string key, so unlike the
// member pointers of the spin rows a misspelling is not caught by the compiler. SupportMaterial
// has neither items nor a key and is written out in rows().
template <int N>
R comboRow(SliceExpertTab::RowId id, int group, int label, int tip, const char* field, const I (&items)[N],
        X exchange = X::Plain)
{
    // The unary + turns each array into a pointer to its first item, so this compares identity,
    // not contents. A new array with bool data must be added here even if it looks just like
    // kYesNo; otherwise its data would be handled as int.
    const bool boolItems = +items == +kYesNo || +items == +kLayerModes;
    return {id, group, label, K::Combo, 0, 0, 0, 0, "", -1, tip, nullptr, -1, -1,
            exchange, nullptr, field, nullptr, nullptr, items, N, boolItems};
}

// Builds a row with a list and an "Edit" button, whose tooltip is always 721. PauseHeights needs
// 714 instead and is therefore written out in rows(). With X::None and no field, nothing is copied
// for the row through the table; its values are exchanged by hand.
R listRow(SliceExpertTab::RowId id, int group, int label, int tip)
{
    return {id, group, label, K::ListEdit, 0, 0, 0, 0, "", -1, tip, nullptr, -1, 721,
            X::None, nullptr, nullptr, nullptr, nullptr, nullptr, 0, false};
}

// Builds a row for a plain button, with no value and so no exchange. Both uses pass -1 as the
// label, and EditVarLHeight also passes -1 as the tooltip.
R buttonRow(SliceExpertTab::RowId id, int group, int label, int tip)
{
    return {id, group, label, K::Button, 0, 0, 0, 0, "", -1, tip, nullptr, -1, -1,
            X::None, nullptr, nullptr, nullptr, nullptr, nullptr, 0, false};
}

} // namespace

// Gives the page, column and title of each group; a row finds its group through Row::group. The
// titles are text ids and can't identify a group, as 251 and 268 both occur several times.
const std::vector<SliceExpertTab::Group>& SliceExpertTab::groups()
{
    // The page numbers run from 0 to 8 and must stay within the nine entries of m_pages. GMiddle
    // alone sets the last value, which has its title written like a label. The table is built on
    // the first call and shared by later ones, so references to it stay valid.
    static const std::vector<Group> table = {
        {0, 0, 236, false}, {0, 0, 254, false}, {0, 0, 269, false}, {0, 1, 251, false}, {0, 1, 274, false},
        {1, 0, 282, false}, {1, 0, 285, false}, {1, 1, 251, false},
        {2, 0, 268, false}, {2, 1, 251, false}, {2, 1, 245, false}, {2, 1, 310, false},
        {3, 0, 268, false}, {3, 0, 425, false}, {3, 1, 426, false},
        {4, 0, 268, false}, {4, 0, 332, false}, {4, 1, 333, true}, {4, 1, 335, false},
        {5, 0, 337, false}, {5, 0, 230, false}, {5, 1, 231, false}, {5, 1, 256, false},
        {6, 0, 347, false}, {6, 0, 351, false}, {6, 1, 258, false}, {6, 1, 28, false},
        {7, 0, 356, false}, {7, 0, 362, false}, {7, 1, 257, false},
        {8, 0, 369, false}, {8, 0, 18, false}, {8, 1, 375, false},
    };
    return table;
}

// Describes every widget of the tab, with the entry for an id at the position of that id, so
// rows()[LayerHeight] is the LayerHeight row. The rows point to the item arrays and to string
// literals and own nothing, so copying a Row is cheap and leaves the table unaffected.
const std::array<SliceExpertTab::Row, SliceExpertTab::RowCount>& SliceExpertTab::rows()
{
    // Entries must follow the order of RowId. One entry too many fails to compile, but one too few
    // leaves a zeroed row at the end, which would pass for a LayerHeightMode spin box, and two
    // swapped entries go unnoticed. To add a row, put its id in the enum and its entry here at the
    // same place. The group is given separately, so a row moved to another group needs that
    // argument changed as well.
    static const std::array<Row, RowCount> table{{
        // General
        comboRow(LayerHeightMode, GLayer, 233, -1, "varLHeightEnable", kLayerModes),
        spinRow(LayerHeight, GLayer, 236, 0.05, 0.4, 2, 0.01, "mm", 615, &E::layerHeight),
        spinRow(FirstHeight, GLayer, 237, 0.05, 0.4, 2, 0.01, "mm", 616, &E::firstHeight),
        buttonRow(EditVarLHeight, GLayer, -1, -1),
        mixed(spinTextRow(RightTemp, GTemp, 186, 0, 400, 0, 5, 0, 622, &E::rightTemp), &E::modelTemp, &E::supportTemp),
        mixed(spinTextRow(LeftTemp, GTemp, 187, 0, 400, 0, 5, 0, 622, &E::leftTemp), &E::supportTemp, &E::modelTemp),
        spinTextRow(PlatTemp, GTemp, 188, 0, 150, 0, 5, 0, 623, &E::platTemp, X::ZeroForSlice),
        {SupportMaterial, GAdapt, -1, K::Combo, 0, 0, 0, 0, "", -1, 656, nullptr, -1, -1, X::None, nullptr,
         nullptr, nullptr, nullptr, nullptr, 0, false},
        buttonRow(Adapt, GAdapt, -1, 656),
        spinRow(BaseSpeed, GSpeed0, 270, 10, 200, 0, 10, "mm/s", 617, &E::baseSpeed),
        spinRow(TravelSpeed, GSpeed0, 253, 10, 200, 0, 10, "mm/s", 618, &E::travelSpeed),
        spinRow(MinSpeed, GSpeed0, 271, 1, 20, 0, 1, "mm/s", 619, &E::minSpeed),
        spinRow(FirstMaxSpeed, GSpeed0, 272, 5, 60, 0, 5, "mm/s", 620, &E::firstMaxSpeed),
        spinRow(FirstMaxTravelSpeed, GSpeed0, 273, 5, 200, 0, 10, "mm/s", 621, &E::firstMaxTravelSpeed),
        mixed(spinRow(RightRetractLen, GRetract, 276, 0, 20, 1, 0.1, "mm", 624, &E::retractLen0), &E::retractLenModel,
              &E::retractLenSupport),
        mixed(spinRow(RightRetractSpeed, GRetract, 277, 10, 100, 0, 5, "mm/s", 625, &E::retractSpeed0),
              &E::retractSpeedModel, &E::retractSpeedSupport),
        mixed(spinRow(LeftRetractLen, GRetract, 278, 0, 20, 1, 0.1, "mm", 624, &E::retractLen1), &E::retractLenSupport,
              &E::retractLenModel),
        mixed(spinRow(LeftRetractSpeed, GRetract, 279, 10, 100, 0, 5, "mm/s", 625, &E::retractSpeed1),
              &E::retractSpeedSupport, &E::retractSpeedModel),
        comboRow(ReduceRetraction, GRetract, 280, 626, "reduceRetraction", kYesNo),
        // Perimeter
        spinRow(ShellCnt, GThickness, 283, 1, 10, 0, 1, "", 627, &E::perimeterShellCnt),
        spinRow(MaxOverlap, GThickness, 284, 0, 50, 0, 5, "%", 628, &E::perimeterMaxOverlap),
        comboRow(StartMode, GStart, 458, 633, "perimeterStartMode", kStartModes),
        spinRow(StartRightX, GStart, 289, -10000, 10000, 1, 10, "mm", 637, &E::perimeterStartClosestX0, X::IfEnabled),
        spinRow(StartRightY, GStart, 290, -10000, 10000, 1, 10, "mm", 638, &E::perimeterStartClosestY0, X::IfEnabled),
        spinRow(StartLeftX, GStart, 291, -10000, 10000, 1, 10, "mm", 637, &E::perimeterStartClosestX1, X::IfEnabled),
        spinRow(StartLeftY, GStart, 292, -10000, 10000, 1, 10, "mm", 638, &E::perimeterStartClosestY1, X::IfEnabled),
        comboRow(AlterableStart, GStart, 293, 639, "perimeterAlterableStart", kYesNo, X::IfEnabled),
        spinRow(OuterSpeed, GSpeed1, 294, 10, 100, 0, 5, "%", 629, &E::perimeterOuterSpeed),
        spinRow(OuterMaxSpeed, GSpeed1, 295, 10, 80, 0, 5, "mm/s", 630, &E::perimeterOuterMaxSpeed),
        spinRow(VisibleInnerSpeed, GSpeed1, 296, 10, 100, 0, 5, "%", 631, &E::perimeterVisibleInnerSpeed),
        spinRow(InvisibleInnerSpeed, GSpeed1, 297, 10, 100, 0, 5, "%", 632, &E::perimeterInvisibleInnerSpeed),
        // Infill
        spinRow(TopSolidCnt, GInfill, 240, 0, 30, 0, 1, "", 640, &E::infillTopSolidCnt),
        spinRow(BottomSolidCnt, GInfill, 241, 0, 30, 0, 1, "", 641, &E::infillBottomSolidCnt),
        spinRow(Density, GInfill, 243, 0, 100, 0, 5, "%", 642, &E::infillDensity),
        comboRow(Pattern, GInfill, 244, 643, "infillPattern", kPatterns),
        spinTextRow(StartAngle, GInfill, 298, 0, 180, 0, 5, 2, 644, &E::infillStartAngle, X::IfEnabled),
        spinTextRow(CrossAngle, GInfill, 299, 0, 180, 0, 5, 2, 645, &E::infillCrossAngle, X::IfEnabled),
        spinRow(InfillOverlap, GInfill, 300, 0, 70, 0, 5, "%", 646, &E::infillOverlap),
        comboRow(VaseMode, GInfill, 301, 647, "infillVaseMode", kYesNo),
        spinRow(SolidSpeed, GSpeed2, 302, 10, 100, 0, 5, "%", 648, &E::infillSolidSpeed),
        spinRow(SparseSpeed, GSpeed2, 303, 50, 100, 0, 5, "%", 649, &E::infillSparseSpeed),
        spinTextRow(SolidCombineCnt, GCombine, 304, 1, 4, 0, 1, 307, 650, &E::infillSolidCombineCnt),
        spinTextRow(SparseCombineCnt, GCombine, 305, 1, 4, 0, 1, 307, 651, &E::infillSparseCombineCnt),
        spinRow(CombineArea, GCombine, 306, 0, 10000, 0, 100, "mm^2", 652, &E::infillMinCombineLayerArea),
        spinRow(InsideSolidInterval, GStrength, 311, 0, 9999, 0, 10, "", 653, &E::infillInsideSolidInterval),
        spinRow(InsideSolidCnt, GStrength, 312, 1, 30, 0, 1, "", 654, &E::infillInsideSolidCnt),
        // Supports
        comboRow(SupportEnable, GSupport, 313, 655, "supportEnable", kYesNo),
        comboRow(SupportExtruder, GSupport, 314, -1, "supportExtruder", kSupportExtruders, X::ExtruderPick),
        spinRow(TreeSpeed, GTree, 251, 30, 100, 0, 5, "%", 671, &E::supportTreeSpeed),
        spinRow(TreeSpaceXy, GTree, 317, 0.05, 0.5, 2, 0.05, "mm", 661, &E::supportTreeSpaceXy),
        spinRow(TreeShellCnt, GTree, 283, 1, 4, 0, 1, "", 672, &E::supportTreeShellCnt),
        comboRow(TreeLiftTravel, GTree, 318, 673, "supportTreeLiftTravel", kYesNo),
        spinRow(LineSpeed, GLinear, 251, 10, 100, 0, 5, "%", 660, &E::supportLineSpeed),
        spinRow(LineSpaceXy, GLinear, 317, 0, 1, 2, 0.05, "mm", 661, &E::supportLineSpaceXy),
        spinRow(LineSpaceZ, GLinear, 319, 0, 0.5, 2, 0.05, "mm", 662, &E::supportLineSpaceZ),
        spinRow(LineSpaceRaft, GLinear, 321, 0, 0.4, 2, 0.05, "mm", 663, &E::supportLineSpaceRaft),
        comboRow(PathShape, GLinear, 322, 664, "supportLinePathShape", kPathShapes),
        spinRow(PathDensity, GLinear, 325, 5, 50, 0, 5, "%", 665, &E::supportLinePathDensity, X::IfEnabled),
        spinRow(PathSpace, GLinear, 326, 0.8, 10, 1, 0.5, "mm", 666, &E::supportLinePathSpace, X::IfEnabled),
        spinTextRow(PathAngle, GLinear, 327, 0, 180, 0, 5, 2, 667, &E::supportLinePathAngle),
        spinRow(LineThickness, GLinear, 328, 40, 125, 0, 5, "%", 668, &E::supportLineThickness),
        spinRow(LineTopSolidCnt, GLinear, 240, 0, 10, 0, 1, "", 669, &E::supportLineTopSolidCnt),
        comboRow(LineOutline, GLinear, 329, 670, "supportLineOutline", kYesNo, X::WhenShape),
        // Raft
        comboRow(RaftEnable, GRaft, 330, 674, "raftEnable", kYesNo),
        comboRow(RaftExtruder, GRaft, 314, -1, "raftExtruder", kExtruders, X::ExtruderPick),
        spinRow(RaftMargin, GRaft, 331, 3, 10, 1, 0.5, "mm", 675, &E::raftMargin),
        spinRow(RaftAboveLift, GRaft, 319, 0, 0.4, 2, 0.01, "mm", 676, &E::raftAboveLift),
        spinRow(RaftAboveMaxSpeed, GRaft, 320, 5, 60, 0, 5, "mm/s", 677, &E::raftAboveMaxSpeed),
        spinRow(RaftBottomHeight, GBottom, 236, 0.2, 0.4, 2, 0.01, "mm", 678, &E::raftBottomHeight),
        spinRow(RaftBottomPathWidth, GBottom, 365, 1, 4, 1, 0.1, "mm", 679, &E::raftBottomPathWidth),
        spinRow(RaftBottomDensity, GBottom, 243, 10, 95, 0, 10, "%", 680, &E::raftBottomDensity),
        spinRow(RaftBottomSpeed, GBottom, 251, 5, 30, 0, 5, "mm/s", 681, &E::raftBottomSpeed),
        spinRow(RaftMiddleHeight, GMiddle, 236, 0.1, 0.4, 2, 0.01, "mm", 682, &E::raftMiddleHeight),
        spinRow(RaftMiddleCnt, GMiddle, 334, 0, 3, 0, 1, "", 683, &E::raftMiddleCnt),
        spinRow(RaftMiddleSpeed, GMiddle, 251, 20, 80, 0, 10, "mm/s", 684, &E::raftMiddleSpeed),
        spinRow(RaftTopHeight, GTop, 236, 0.1, 0.4, 2, 0.01, "mm", 685, &E::raftTopHeight),
        spinTextRow(RaftTopCrossAngle, GTop, 299, 0, 180, 0, 5, 2, 686, &E::raftTopCrossAngle),
        withTipArg(spinRow(RaftTopCnt, GTop, 334, 1, 4, 0, 1, "", 687, &E::raftTopCnt), "110", 0),
        spinRow(RaftTopSpeed, GTop, 251, 20, 120, 0, 10, "mm/s", 688, &E::raftTopSpeed),
        // Additions
        comboRow(PreExtrudeEnable, GPre, 338, 698, "preExtrudeEnable", kYesNo),
        spinRow(PreExtrudeMargin, GPre, 339, 3, 10, 1, 0.5, "mm", 699, &E::preExtrudeMargin),
        spinRow(PreExtrudeLen, GPre, 340, 50, 200, 0, 10, "mm", 700, &E::preExtrudeLen),
        spinRow(PreExtrudeSpeed, GPre, 251, 10, 50, 0, 10, "mm/s", 701, &E::preExtrudeSpeed),
        comboRow(WallEnable, GWall, 341, 689, "wallEnable", kYesNo, X::Wall),
        spinRow(WallShellCnt, GWall, 283, 1, 5, 0, 1, "", 690, &E::wallShellCnt),
        spinRow(WallMargin, GWall, 339, 1, 10, 1, 0.5, "mm", 691, &E::wallMargin),
        spinRow(WallSpeed, GWall, 251, 10, 120, 0, 10, "mm/s", 692, &E::wallSpeed),
        comboRow(WallExcludeInterior, GWall, 342, -1, "wallExcludeInterior", kYesNo),
        comboRow(BrimEnable, GBrim, 343, 693, "brimEnable", kYesNo),
        comboRow(BrimExtruder, GBrim, 314, -1, "brimExtruder", kExtruders, X::IfEnabled),
        spinRow(BrimMargin, GBrim, 331, 1, 10, 1, 0.5, "mm", 694, &E::brimMargin),
        spinRow(BrimLayerCnt, GBrim, 344, 1, 5, 0, 1, "", 695, &E::brimLayerCnt),
        spinRow(BrimSpeed, GBrim, 251, 10, 120, 0, 10, "mm/s", 696, &E::brimSpeed),
        comboRow(BrimExcludeInterior, GBrim, 345, 697, "brimExcludeInterior", kYesNo),
        spinRow(PrimeTowerSpeed, GTower, 251, 10, 120, 0, 10, "mm/s", 724, &E::primeTowerSpeed),
        // Cooling
        spinRow(DeceArea, GDelay, 348, 25, 500, 0, 5, "mm^2", 710, &E::deceAreaThreshold),
        spinRow(DelayArea, GDelay, 349, 0, 300, 0, 5, "mm^2", 711, &E::delayAreaThreshold),
        spinRow(DelayMaxTime, GDelay, 350, 1, 6, 1, 1, "s", 712, &E::delayMaxTime),
        spinTextRow(ChamberTemp, GChamber, 254, 0, 100, 0, 5, 2, -1, &E::chamberTemp, X::IfEnabled),
        spinRow(ChamberFanSpeed, GChamber, 352, 0, 100, 0, 5, "%", -1, &E::chamberFanSpeed, X::WhenNonZero),
        comboRow(FanMode, GFan, 353, 707, "fanMode", kFanModes, X::ZeroForSlice),
        spinRow(FanHeight, GFan, 265, 0, 300, 2, 1, "mm", 708, &E::fanHeight, X::IfEnabled),
        comboRow(ExtFanMode, GFan, 354, 709, "extFanMode", kBackFans, X::IfEnabled),
        listRow(HeightTempsR, GResetTemp, 222, 719),
        listRow(HeightTempsL, GResetTemp, 223, 719),
        listRow(HeightTempPlat, GResetTemp, 255, 720),
        // Advanced
        withTipArg(spinRow(VoltageX, GVoltage, 357, 80, 127, 0, 5, "", 702, &E::voltageX), "X"),
        withTipArg(spinRow(VoltageY, GVoltage, 358, 80, 127, 0, 5, "", 702, &E::voltageY), "Y"),
        withTipArg(spinRow(VoltageZ, GVoltage, 359, 20, 100, 0, 5, "", 702, &E::voltageZ), "Z"),
        mixed(withTipArg(spinRow(VoltageA, GVoltage, 360, 60, 120, 0, 5, "", 702, &E::voltageA), "A"),
              &E::voltageModel, &E::voltageSupport),
        mixed(withTipArg(spinRow(VoltageB, GVoltage, 361, 60, 120, 0, 5, "", 702, &E::voltageB), "B"),
              &E::voltageSupport, &E::voltageModel),
        comboRow(BridgeEnable, GBridge, 363, 745, "bridgeEnable", kYesNo),
        spinRow(BridgeArea, GBridge, 364, 5, 500, 0, 5, "mm^2", 746, &E::bridgeAreaThreshold),
        spinRow(BridgeSpeed, GBridge, 251, 50, 100, 0, 5, "%", 747, &E::bridgeSpeed),
        spinRow(PathWidth, GAdvanced, 365, 0.2, 0.8, 2, 0.01, "mm", 705, &E::pathWidth),
        spinRow(PathPrecision, GAdvanced, 366, 0.05, 0.3, 2, 0.01, "mm", 706, &E::pathPrecision),
        spinRow(ExtrusionRatio, GAdvanced, 367, 80, 125, 0, 1, "%", 703, &E::extrusionRatio),
        spinRow(FirstExtrusionRatio, GAdvanced, 368, 80, 200, 0, 1, "%", 704, &E::firstExtrusionRatio),
        // Others
        comboRow(OffsetEnable, GAdjust, 370, 715, "offsetEnable", kYesNo),
        spinRow(OffsetOuter, GAdjust, 371, -1, 1, 2, 0.01, "mm", 716, &E::offsetOuter),
        spinRow(OffsetInner, GAdjust, 372, -1, 1, 2, 0.01, "mm", 717, &E::offsetInner),
        spinRow(OffsetZ, GAdjust, 373, -5, 5, 2, 0.01, "%", 718, &E::offsetZ),
        {PauseHeights, GPause, 374, K::ListEdit, 0, 0, 0, 0, "", -1, 713, nullptr, -1, 714, X::None, nullptr,
         nullptr, nullptr, nullptr, nullptr, 0, false},
        comboRow(SequentialPrinting, GSequential, 376, 748, "sequentialPrinting", kYesNo),
        // The toolkit's own range and step: they show the machine's clearances only.
        spinRow(NozzleMarginXR, GSequential, 379, 0, 99.99, 2, 1, "mm", 749, nullptr, X::Shown),
        spinRow(NozzleMarginYR, GSequential, 380, 0, 99.99, 2, 1, "mm", 749, nullptr, X::Shown),
        spinRow(NozzleMarginXL, GSequential, 381, 0, 99.99, 2, 1, "mm", 749, nullptr, X::Shown),
        spinRow(NozzleMarginYL, GSequential, 382, 0, 99.99, 2, 1, "mm", 749, nullptr, X::Shown),
        spinRow(GantryHeight, GSequential, 383, 0, 99.99, 2, 1, "mm", 750, nullptr, X::Shown),
    }};
    return table;
}
