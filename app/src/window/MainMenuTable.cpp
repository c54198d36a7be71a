/*
 * Holds the main window's menus as constant tables and the conditions on them as plain functions.
 * At the start the window walks the rows to create the actions, then walks them again for each
 * menu to fill it. Later each signal it follows becomes a slot bit: the window gathers a fresh
 * MenuFacts, runs the rules whose mask has that bit and sets the result on their entries. The
 * rules keep no state of their own, so a changed fact reaches an entry only when one of its rule's
 * slots fires.
 */
#include "window/MainMenuTable.h"

#include <Qt>

#include <stdexcept>

namespace {

using E = Entry;
using M = MenuKind;
// Held as an int so that joining it with a key gives the plain int that the shortcut field stores:
// 0x04000000 | 0x4e (Key_N) is 0x0400004e. On macOS Qt reads this modifier as the Command key.
constexpr int kCtrl = Qt::CTRL;
// Keeps an entry in the menu its row names. On macOS Qt would otherwise move entries that look
// like Preferences, Quit or About into the application menu.
constexpr auto kNoRole = QAction::NoRole;
// Qt's default role: on macOS the entry's text decides whether it moves to the application menu,
// so the outcome can vary with the language.
constexpr auto kText = QAction::TextHeuristicRole;

// entry, menu, text, icon, shortcut, on window, separator before, checkable, role
// clang-format off
const std::vector<MenuEntry> kEntries = {
    {E::NewProj,           M::File, 44, nullptr,           kCtrl | Qt::Key_N, true,  false, false, kText},
    {E::SaveProj,          M::File, 45, ":/file-save",     kCtrl | Qt::Key_S, true,  false, false, kText},
    {E::LoadFile,          M::File, 46, ":/file-load",     kCtrl | Qt::Key_O, true,  false, false, kText},
    {E::SaveAs,            M::File, 47, nullptr,           0,                 false, false, false, kText},
    {E::Examples,          M::File, 48, nullptr,           0,                 false, false, false, kText},
    {E::RecentFiles,       M::File, 49, nullptr,           0,                 false, false, false, kText},
    {E::Preferences,       M::File, 19, ":/file-pref",     0,                 false, true,  false, kNoRole},
    {E::Quit,              M::File, 52, ":/file-quit",     0,                 false, false, false, kNoRole},

    {E::Undo,              M::Edit, 53, ":/edit-undo",     kCtrl | Qt::Key_Z, true,  false, false, kText},
    {E::Redo,              M::Edit, 54, ":/edit-redo",     kCtrl | Qt::Key_Y, true,  false, false, kText},
    {E::ClearUndo,         M::Edit, 55, nullptr,           0,                 true,  false, false, kText},
    {E::SelectAll,         M::Edit, 56, nullptr,           kCtrl | Qt::Key_A, true,  true,  false, kText},
    {E::Duplicate,         M::Edit, 57, nullptr,           kCtrl | Qt::Key_V, true,  false, false, kText},
    {E::Delete,            M::Edit, 58, nullptr,     kCtrl | Qt::Key_Backspace, true,  false, false, kText},
    {E::AutoLayout,        M::Edit, 59, nullptr,           0,                 false, true,  false, kText},
    {E::MirrorMenu,        M::Edit, 60, nullptr,           0,                 false, false, false, kText},
    {E::MirrorX,   M::MirrorModels, 61, nullptr,           0,                 false, false, false, kText},
    {E::MirrorY,   M::MirrorModels, 62, nullptr,           0,                 false, false, false, kText},
    {E::MirrorZ,   M::MirrorModels, 63, nullptr,           0,                 false, false, false, kText},
    {E::RepairModels,      M::Edit, 64, nullptr,           0,                 false, false, false, kText},
    {E::Supports,          M::Edit, 65, nullptr,           0,                 false, false, false, kText},
    {E::WipingTower,       M::Edit, 66, nullptr,           0,                 false, false, false, kText},

    {E::ConnectMachine,   M::Print,  6, ":/print-connect", 0,                 false, false, false, kText},
    {E::DisconnectAll,    M::Print, 67, nullptr,           0,                 false, false, false, kText},
    {E::RecentConnections, M::Print, 68, nullptr,          0,                 false, false, false, kText},
    {E::Print,            M::Print, 69, ":/print-print",   kCtrl | Qt::Key_P, true,  false, false, kText},
    {E::MachineType,      M::Print, 70, nullptr,           0,                 false, true,  false, kText},
    {E::NozzleSize,       M::Print, 71, nullptr,           0,                 false, false, false, kText},

    {E::Perspective,       M::View, 72, nullptr,           0,                 false, false, true,  kText},
    {E::Orthographic,      M::View, 73, nullptr,           0,                 false, false, true,  kText},
    {E::HomeView,          M::View, 74, nullptr,           0,                 false, true,  false, kText},
    {E::TopView,           M::View, 75, nullptr,           0,                 false, false, false, kText},
    {E::BottomView,        M::View, 76, nullptr,           0,                 false, false, false, kText},
    {E::LeftView,          M::View, 77, nullptr,           0,                 false, false, false, kText},
    {E::RightView,         M::View, 78, nullptr,           0,                 false, false, false, kText},
    {E::FrontView,         M::View, 79, nullptr,           0,                 false, false, false, kText},
    {E::BackView,          M::View, 80, nullptr,           0,                 false, false, false, kText},
    {E::ShowOutline,       M::View, 81, nullptr,           0,                 false, true,  true,  kText},
    {E::ShowSliceOutline,  M::View, 82, nullptr,           0,                 false, false, true,  kText},
    {E::OverhangMenu,      M::View, 83, nullptr,           0,                 false, false, false, kText},
    {E::OverhangOnOff, M::ShowSteepOverhang, 84, nullptr,  0,                 false, false, true,  kText},
    {E::OverhangThreshold, M::ShowSteepOverhang, 85, nullptr, 0,              false, false, false, kText},

    {E::ControlPanel,     M::Tools,  8, ":/tools-ctrlPanel",      0,          false, false, false, kText},
    {E::UpdateFirmware,   M::Tools, 35, ":/tools-updateFirmware", 0,          false, false, false, kText},
    {E::ResetBoard,       M::Tools, 20, nullptr,                  0,          false, false, false, kText},
    {E::OnBoardPref,      M::Tools, 17, ":/tools-onBoardPref",    0,          false, false, false, kText},
    {E::MachineInfo,      M::Tools, 15, nullptr,                  0,          false, false, false, kText},

    {E::FirstRunWizard,    M::Help, 87, nullptr,           0,                 false, false, false, kText},
    {E::HelpContents,      M::Help, 86, nullptr,           0,                 false, false, false, kText},
    {E::Feedback,          M::Help, 34, nullptr,           0,                 false, false, false, kText},
    {E::CheckUpdates,      M::Help,  7, nullptr,           0,                 false, false, false, kText},
    {E::About,             M::Help,  4, nullptr,           0,                 false, false, false, kNoRole},

    {E::ZoomIn,            M::None, -1, nullptr,           Qt::Key_Equal,     true,  false, false, kText},
    {E::ZoomOut,           M::None, -1, nullptr,           Qt::Key_Minus,     true,  false, false, kText},
};

// The window creates one menu for each row here, so a MenuKind that gets entries needs a row; None
// has none, as its actions sit on the window alone. The submenus take their visible text from
// here, because the window skips the MirrorMenu and OverhangMenu rows when it sets action texts.
// Their numbers, 60 and 83, are therefore repeated in both tables and have to change together.
const std::vector<MenuTitle> kTitles = {
    {M::File, 38}, {M::Edit, 39}, {M::Print, 40}, {M::View, 41}, {M::Tools, 42}, {M::Help, 43},
    {M::MirrorModels, 60}, {M::ShowSteepOverhang, 83},
};
// clang-format on

bool editingOrPreview(const MenuFacts& f) { return f.mode == 0 || f.mode == 1; }
// Undo histories are not offered in the preview or the layer-height editor, nor while
// support generation or another task works on the document.
bool undoOffered(const MenuFacts& f)
{
    // Modes 2 and 4 pass as well as 0. The two task flags are tested apart: support generation
    // alone is enough to withhold undo, whatever documentTask says.
    return f.mode != 1 && f.mode != 3 && !f.supportTask && !f.documentTask;
}
// An empty document fails here, and so does one with pillar supports. Print uses this as it is and
// stays enabled while a task runs, since the window's handler then answers with a message;
// Supports adds the task test itself.
bool slicable(const MenuFacts& f) { return f.mode == 0 && f.models && !f.pillarSupports; }
// Shared by Duplicate, the mirror submenu and half of Delete. MirrorX and MirrorY have no rule of
// their own and depend on the submenu's state, while MirrorZ has a further condition on supports.
bool pickedEditable(const MenuFacts& f) { return f.mode == 0 && f.picked && !f.documentTask; }

// An entry has at most one rule for each property, so the order of the rules does not matter; with
// two, the later would overwrite the earlier when both run. ConnectMachine appears twice because
// one rule enables it and another shows it. A mask of SlotProject | SlotMode is 4 | 8 = 12:
// SlotMode (8) runs the rule, SlotTask (16) passes it by. The lambdas capture nothing, as they
// must to convert to the function pointer in StateRule, so a new condition needs its own field in
// MenuFacts.
const std::vector<StateRule> kRules = {
    {{E::EditMenu}, RuleProp::Enabled, SlotProject | SlotMode,
     [](const MenuFacts& f) { return f.mode != 1; }},
    {{E::NewProj}, RuleProp::Enabled, SlotMode | SlotTask,
     [](const MenuFacts& f) { return f.mode == 0 && !f.sceneTask; }},
    {{E::SaveProj, E::SaveAs}, RuleProp::Enabled, SlotMode,
     [](const MenuFacts& f) { return f.mode != 1; }},
    {{E::LoadFile}, RuleProp::Enabled, SlotMode, editingOrPreview},
    {{E::Examples, E::RecentFiles}, RuleProp::Enabled, SlotMode,
     [](const MenuFacts& f) { return f.mode == 0; }},
    {{E::Undo}, RuleProp::Enabled, SlotProject | SlotMode | SlotTask,
     [](const MenuFacts& f) { return f.canUndo && undoOffered(f); }},
    {{E::Redo}, RuleProp::Enabled, SlotProject | SlotMode | SlotTask,
     [](const MenuFacts& f) { return f.canRedo && undoOffered(f); }},
    {{E::ClearUndo}, RuleProp::Enabled, SlotProject | SlotMode | SlotTask,
     [](const MenuFacts& f) { return (f.canUndo || f.canRedo) && undoOffered(f); }},
    {{E::SelectAll}, RuleProp::Enabled, SlotProject | SlotMode,
     [](const MenuFacts& f) { return f.mode == 0 && f.models; }},
    {{E::AutoLayout, E::WipingTower}, RuleProp::Enabled, SlotProject | SlotMode | SlotTask,
     [](const MenuFacts& f) { return f.mode == 0 && f.models && !f.documentTask; }},
    {{E::Duplicate, E::MirrorMenu}, RuleProp::Enabled, SlotPicked | SlotMode | SlotTask,
     pickedEditable},
    {{E::Delete}, RuleProp::Enabled, SlotPicked | SlotSupport | SlotMode | SlotTask,
     [](const MenuFacts& f) {
         // Delete works on models in mode 0 and on supports in mode 2, the same split as in the
         // window's handler. In mode 2 with a support picked and no document task, the first half
         // fails on the mode and the second holds. In modes 1, 3 and 4 both fail. Either kind of
         // pick can change the result, hence both SlotPicked and SlotSupport in the mask.
         return pickedEditable(f) || (f.mode == 2 && f.supportPicked && !f.documentTask);
     }},
    {{E::MirrorZ}, RuleProp::Enabled, SlotPicked | SlotMode | SlotTask,
     [](const MenuFacts& f) { return f.mode == 0 && !f.pickedCarrySupports && !f.documentTask; }},
    {{E::RepairModels}, RuleProp::Enabled, SlotPicked | SlotMode | SlotTask,
     [](const MenuFacts& f) { return f.mode == 0 && f.faulty && !f.documentTask; }},
    {{E::Print}, RuleProp::Enabled, SlotProject | SlotMode, slicable},
    {{E::Supports}, RuleProp::Enabled, SlotProject | SlotMode | SlotTask,
     [](const MenuFacts& f) { return slicable(f) && !f.documentTask; }},
    // The panel adds its own conditions to this one.
    {{E::PanelEditing}, RuleProp::Enabled, SlotTask,
     [](const MenuFacts& f) { return !f.documentTask; }},
    {{E::ConnectMachine, E::RecentConnections}, RuleProp::Enabled, SlotMode, editingOrPreview},
    {{E::DisconnectAll}, RuleProp::Enabled, SlotMode | SlotConnect,
     [](const MenuFacts& f) { return editingOrPreview(f) && f.connections; }},
    {{E::ConnectMachine, E::DisconnectAll, E::ControlPanel, E::OnBoardPref, E::MachineInfo},
     RuleProp::Visible, SlotMachine, [](const MenuFacts& f) { return f.machineId != 5; }},
    {{E::ResetBoard}, RuleProp::Visible, SlotMachine,
     [](const MenuFacts& f) { return f.machineId == 5; }},
    {{E::RecentConnections}, RuleProp::Visible, SlotMachine,
     [](const MenuFacts& f) { return f.networkMachine; }},
    {{E::NozzleSize}, RuleProp::Enabled, SlotMachine,
     [](const MenuFacts& f) { return f.manyNozzles; }},
    {{E::UpdateFirmware}, RuleProp::Visible, SlotMachine | SlotDetect,
     [](const MenuFacts& f) { return f.firmwareShown; }},
    {{E::ShowOutline, E::OverhangMenu}, RuleProp::Visible, SlotMode,
     [](const MenuFacts& f) { return f.mode != 1; }},
    {{E::ShowSliceOutline}, RuleProp::Visible, SlotMode,
     [](const MenuFacts& f) { return f.mode == 2; }},
    {{E::FirstRunWizard}, RuleProp::Enabled, SlotMode,
     [](const MenuFacts& f) { return f.mode == 0; }},
};

} // namespace

// The reference stays good for the whole run. The tables are filled during static initialization,
// so a static object of another source file must not read them in its constructor.
const std::vector<MenuEntry>& menuEntries() { return kEntries; }

const MenuEntry& menuEntry(Entry entry)
{
    // Searched by value, because a row's position is not its Entry number: the MirrorMenu row
    // comes before MirrorX, so MirrorX is Entry 15 but sits at index 16.
    for (const MenuEntry& e : kEntries) {
        if (e.entry == entry)
            return e;
    }
    // Reached for EditMenu and PanelEditing, which only the rules name. MirrorMenu and
    // OverhangMenu do have rows, although they lie beyond kActionCount.
    throw std::out_of_range("menu entry without a row");
}

// The window stores the menus by MenuKind, so this order does not place them on the menu bar; the
// order of its setup calls does.
const std::vector<MenuTitle>& menuTitles() { return kTitles; }

// The caller filters by mask and supplies the facts. On a mode change the window passes the mode
// that came with the signal rather than asking for the current one.
const std::vector<StateRule>& stateRules() { return kRules; }
