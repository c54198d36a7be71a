// The menu tables alone: which entries exist where, and what the state rules give.
#include "window/MainMenuTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

// The value the rules give `entry` for `prop`; none when no rule touches it.
std::optional<bool> stateOf(Entry entry, RuleProp prop, const MenuFacts& facts)
{
    std::optional<bool> result;
    for (const StateRule& rule : stateRules()) {
        if (rule.prop != prop)
            continue;
        for (Entry e : rule.entries) {
            if (e == entry)
                result = rule.holds(facts);
        }
    }
    return result;
}

// An entry no rule touches keeps the state it was built with: enabled.
bool enabled(Entry entry, const MenuFacts& facts)
{
    return stateOf(entry, RuleProp::Enabled, facts).value_or(true);
}

bool visible(Entry entry, const MenuFacts& facts)
{
    return stateOf(entry, RuleProp::Visible, facts).value_or(true);
}

// A document with everything in it: models, picked, faulty, history both ways.
MenuFacts fullDocument(int mode)
{
    MenuFacts f;
    f.mode = mode;
    f.models = f.picked = f.faulty = f.supportPicked = true;
    f.canUndo = f.canRedo = f.connections = true;
    f.machineId = 6;
    f.networkMachine = f.manyNozzles = true;
    return f;
}

} // namespace

TEST(MainMenuTableTest, EveryActionHasOneRowAndEachMenuItsEntriesInOrder)
{
    std::map<int, int> rows;
    std::map<MenuKind, std::vector<int>> texts;
    for (const MenuEntry& row : menuEntries()) {
        ++rows[static_cast<int>(row.entry)];
        texts[row.menu].push_back(row.text);
    }
    for (int e = 0; e < kActionCount; ++e)
        EXPECT_EQ(rows[e], 1) << "entry " << e;

    const std::map<MenuKind, std::vector<int>> expected = {
        {MenuKind::File, {44, 45, 46, 47, 48, 49, 19, 52}},
        {MenuKind::Edit, {53, 54, 55, 56, 57, 58, 59, 60, 64, 65, 66}},
        {MenuKind::MirrorModels, {61, 62, 63}},
        {MenuKind::Print, {6, 67, 68, 69, 70, 71}},
        {MenuKind::View, {72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83}},
        {MenuKind::ShowSteepOverhang, {84, 85}},
        {MenuKind::Tools, {8, 35, 20, 17, 15}},
        {MenuKind::Help, {87, 86, 34, 7, 4}},
        {MenuKind::None, {-1, -1}},
    };
    EXPECT_EQ(texts, expected);
}

TEST(MainMenuTableTest, PreviewModeOffersOnlyOpeningAndViewing)
{
    const MenuFacts f = fullDocument(1);
    for (Entry e : {Entry::EditMenu, Entry::NewProj, Entry::SaveProj, Entry::SaveAs,
                    Entry::Examples, Entry::RecentFiles, Entry::SelectAll, Entry::Undo})
        EXPECT_FALSE(enabled(e, f)) << int(e);
    EXPECT_TRUE(enabled(Entry::LoadFile, f));
    EXPECT_FALSE(visible(Entry::ShowOutline, f));
    EXPECT_FALSE(visible(Entry::OverhangMenu, f));
    EXPECT_TRUE(visible(Entry::HomeView, f));
}

TEST(MainMenuTableTest, UndoEntriesFollowHistoryModeAndTasks)
{
    struct Case
    {
        int mode;
        bool canUndo, canRedo, supportTask, documentTask;
        bool undo, redo, clear;
    };
    const std::vector<Case> cases = {
        {0, true, false, false, false, true, false, true},
        {0, false, true, false, false, false, true, true},
        {0, false, false, false, false, false, false, false},
        {2, true, true, false, false, true, true, true},
        {4, true, true, false, false, true, true, true},
        {3, true, true, false, false, false, false, false}, // layer heights: never
        {1, true, true, false, false, false, false, false},
        {0, true, true, true, true, false, false, false},   // support generation runs
        {0, true, true, false, true, false, false, false},  // a load or save runs
    };
    for (const Case& c : cases) {
        MenuFacts f;
        f.mode = c.mode;
        f.canUndo = c.canUndo;
        f.canRedo = c.canRedo;
        f.supportTask = c.supportTask;
        f.documentTask = c.documentTask;
        EXPECT_EQ(enabled(Entry::Undo, f), c.undo) << "mode " << c.mode;
        EXPECT_EQ(enabled(Entry::Redo, f), c.redo) << "mode " << c.mode;
        EXPECT_EQ(enabled(Entry::ClearUndo, f), c.clear) << "mode " << c.mode;
    }
}

TEST(MainMenuTableTest, PickedModelsAndSupportsDecideTheEditEntries)
{
    MenuFacts f;
    f.mode = 0;
    EXPECT_FALSE(enabled(Entry::Duplicate, f));
    EXPECT_FALSE(enabled(Entry::Delete, f));
    EXPECT_FALSE(enabled(Entry::MirrorMenu, f));
    f.picked = true;
    EXPECT_TRUE(enabled(Entry::Duplicate, f));
    EXPECT_TRUE(enabled(Entry::Delete, f));
    EXPECT_TRUE(enabled(Entry::MirrorMenu, f));
    EXPECT_TRUE(enabled(Entry::MirrorZ, f));
    EXPECT_FALSE(enabled(Entry::RepairModels, f));
    f.faulty = true;
    EXPECT_TRUE(enabled(Entry::RepairModels, f));
    f.pickedCarrySupports = true; // mirroring in height would leave the supports floating
    EXPECT_FALSE(enabled(Entry::MirrorZ, f));
    EXPECT_FALSE(stateOf(Entry::MirrorX, RuleProp::Enabled, f).has_value());

    // Support editing: Delete removes picked supports, never models.
    f.mode = 2;
    f.supportPicked = false;
    EXPECT_FALSE(enabled(Entry::Delete, f));
    EXPECT_FALSE(enabled(Entry::Duplicate, f));
    f.supportPicked = true;
    EXPECT_TRUE(enabled(Entry::Delete, f));
    EXPECT_TRUE(visible(Entry::ShowSliceOutline, f));
    f.mode = 0;
    EXPECT_FALSE(visible(Entry::ShowSliceOutline, f));

    // While a task works on the document nothing that changes it is offered.
    f.documentTask = true;
    for (Entry e : {Entry::Duplicate, Entry::Delete, Entry::MirrorMenu, Entry::MirrorZ})
        EXPECT_FALSE(enabled(e, f)) << int(e);
}

// A task that holds the document (a slice, a save, a load) closes every way into changing
// it, the panel's included; what only reads it or starts a task of its own stays.
TEST(MainMenuTableTest, DocumentTaskHoldsBackLayoutTowerSupportsRepairAndThePanel)
{
    const std::vector<Entry> held = {Entry::AutoLayout, Entry::WipingTower, Entry::Supports,
                                     Entry::RepairModels, Entry::PanelEditing};
    const std::vector<Entry> kept = {Entry::SelectAll, Entry::Print, Entry::LoadFile};
    for (const bool task : {false, true}) {
        MenuFacts f = fullDocument(0);
        f.documentTask = task;
        for (Entry e : held)
            EXPECT_EQ(enabled(e, f), !task) << "task " << task << " entry " << int(e);
        for (Entry e : kept)
            EXPECT_TRUE(enabled(e, f)) << "task " << task << " entry " << int(e);
    }
    // The rules are applied again when a task starts or stops.
    for (const StateRule& rule : stateRules()) {
        for (Entry e : rule.entries) {
            if (std::find(held.begin(), held.end(), e) != held.end() && rule.prop == RuleProp::Enabled)
                EXPECT_TRUE(rule.appliedBy & SlotTask) << int(e);
        }
    }
}

TEST(MainMenuTableTest, NewProjectWaitsForTasksThatChangeTheDocument)
{
    MenuFacts f;
    EXPECT_TRUE(enabled(Entry::NewProj, f));
    f.documentTask = true; // a save reads the document but leaves it
    EXPECT_TRUE(enabled(Entry::NewProj, f));
    f.sceneTask = true;
    EXPECT_FALSE(enabled(Entry::NewProj, f));
    f.sceneTask = false;
    f.mode = 2;
    EXPECT_FALSE(enabled(Entry::NewProj, f));
}

TEST(MainMenuTableTest, MachineDecidesThePrinterEntriesShown)
{
    MenuFacts f;
    f.machineId = 6;
    EXPECT_TRUE(visible(Entry::ControlPanel, f));
    EXPECT_FALSE(visible(Entry::ResetBoard, f));
    EXPECT_FALSE(visible(Entry::RecentConnections, f));
    EXPECT_FALSE(visible(Entry::UpdateFirmware, f));
    f.machineId = 5;
    f.networkMachine = f.firmwareShown = true;
    EXPECT_FALSE(visible(Entry::ControlPanel, f));
    EXPECT_TRUE(visible(Entry::ResetBoard, f));
    EXPECT_TRUE(visible(Entry::RecentConnections, f));
    EXPECT_TRUE(visible(Entry::UpdateFirmware, f));
}

TEST(MainMenuTableTest, EachRuleNamesTheSlotsThatApplyIt)
{
    // Rows whose inputs change without a mode change must be applied by those changes too.
    const std::vector<std::pair<Entry, unsigned>> needs = {
        {Entry::Undo, SlotProject | SlotTask}, {Entry::Duplicate, SlotPicked},
        {Entry::Delete, SlotSupport},          {Entry::NewProj, SlotTask},
        {Entry::DisconnectAll, SlotConnect},   {Entry::UpdateFirmware, SlotDetect},
        {Entry::EditMenu, SlotProject},
    };
    for (const auto& [entry, wanted] : needs) {
        unsigned found = 0;
        for (const StateRule& rule : stateRules()) {
            for (Entry e : rule.entries) {
                if (e == entry)
                    found |= rule.appliedBy;
            }
        }
        EXPECT_EQ(found & wanted, wanted) << int(entry);
    }
}
