#pragma once

#include "back/TextId.h"

#include <QAction>

#include <vector>

// The menu bar of the main window as data: every entry with its text, icon, shortcut and
// place, and the rules that enable or show entries. The window builds its actions from
// these tables and applies the rules; nothing else repeats them.

enum class MenuKind
{
    File,
    Edit,
    Print,
    View,
    Tools,
    Help,
    MirrorModels,      // submenu of Edit
    ShowSteepOverhang, // submenu of View
    None,              // actions on the window only
};

// Every action of the window, in menu order. The next three name the menus whose own
// entries the rules switch: the whole Edit menu and the two submenus. The last stands for
// the overlay panel's ways into editing, which the rules switch with the menus.
enum class Entry : int
{
    NewProj, SaveProj, LoadFile, SaveAs, Examples, RecentFiles, Preferences, Quit,
    Undo, Redo, ClearUndo, SelectAll, Duplicate, Delete, AutoLayout, MirrorX, MirrorY, MirrorZ,
    RepairModels, Supports, WipingTower,
    ConnectMachine, DisconnectAll, RecentConnections, Print, MachineType, NozzleSize,
    Perspective, Orthographic, HomeView, TopView, BottomView, LeftView, RightView, FrontView,
    BackView, ShowOutline, ShowSliceOutline, OverhangOnOff, OverhangThreshold,
    ControlPanel, UpdateFirmware, ResetBoard, OnBoardPref, MachineInfo,
    FirstRunWizard, HelpContents, Feedback, CheckUpdates, About,
    ZoomIn, ZoomOut,
    EditMenu, MirrorMenu, OverhangMenu,
    PanelEditing,
};

constexpr int kActionCount = static_cast<int>(Entry::ZoomOut) + 1;
constexpr int kEntryCount = static_cast<int>(Entry::PanelEditing) + 1;

struct MenuEntry
{
    Entry entry;
    MenuKind menu;
    int text; // TextId; -1 for the zoom actions, which have none
    const char* icon;                 // resource path, null for none
    int shortcut;                     // key combination, 0 for none
    bool onWindow;                    // also added to the window, so the shortcut works anywhere
    bool separatorBefore;
    bool checkable;
    QAction::MenuRole role;
};

// The entries of the menus and the window, in the order they are added.
const std::vector<MenuEntry>& menuEntries();
const MenuEntry& menuEntry(Entry entry);

struct MenuTitle
{
    MenuKind menu;
    int text;
};
// The six menus in menu-bar order, then the two submenus.
const std::vector<MenuTitle>& menuTitles();

// What the rules look at, read from the document facade, the interface state, the task
// thread, the printer connections and the machine catalogue.
struct MenuFacts
{
    int mode = 0;                  // user-interface mode: 0 editing, 1 preview, 2 supports,
                                   // 3 layer heights, 4 prime tower
    bool models = false;           // the document holds models
    bool picked = false;           // models are picked
    bool faulty = false;           // a picked model has mesh errors
    bool pickedCarrySupports = false;
    bool supportPicked = false;
    bool pillarSupports = false;   // pillar supports in the document
    bool canUndo = false;
    bool canRedo = false;
    bool connections = false;      // printer connections are open
    int machineId = 0;
    bool networkMachine = false;   // the machine connects over the network
    bool manyNozzles = false;      // the machine offers more than one nozzle size
    bool firmwareShown = false;    // the machine's flag, then the watcher's detection result
    bool sceneTask = false;        // a running task changes the document
    bool supportTask = false;      // support generation runs
    bool documentTask = false;     // a running task reads or changes the document
};

enum class RuleProp
{
    Enabled,
    Visible,
};

// The state slots of the window; a rule is applied by the slots named in its mask.
enum RuleSlot : unsigned
{
    SlotPicked = 1u << 0,    // picked models changed
    SlotSupport = 1u << 1,   // picked supports changed
    SlotProject = 1u << 2,   // document state updated
    SlotMode = 1u << 3,      // user-interface mode changed
    SlotTask = 1u << 4,      // a task started or stopped
    SlotConnect = 1u << 5,   // a printer connection opened or closed
    SlotMachine = 1u << 6,   // the machine changed
    SlotDetect = 1u << 7,    // the firmware watcher reported
};

struct StateRule
{
    std::vector<Entry> entries;
    RuleProp prop;
    unsigned appliedBy; // RuleSlot bits
    bool (*holds)(const MenuFacts&);
};

const std::vector<StateRule>& stateRules();
