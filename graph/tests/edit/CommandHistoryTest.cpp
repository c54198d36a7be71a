/*
 * Exercises the undo and redo history in two layers: a CommandStack on its own, then a
 * CommandManager that picks one of its stacks by the scene's render mode. Commands that write
 * start, cancel and delete into a Journal stand in for real edits, and the tests compare that
 * journal and the two lists with literal sequences. Deleting a command writes to the journal too,
 * so a journal has to outlive the stack or manager holding its commands. The render mode sits in a
 * process-wide Scene, so the manager fixture resets it around a test.
 */
#include "Command.h"
#include "CommandManager.h"
#include "CommandStack.h"
#include "Scene.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace graph;

namespace
{

// Writes every call into a shared journal and counts its deletions, so that a test can
// see the order of start, cancel and delete across commands.
struct Journal
{
    std::vector<std::string> calls;
    // Keyed by name, so two commands sharing a name in one journal would blur the counts. Reading
    // a missing name with [] inserts 0, which makes a check for 1 fail instead of throwing.
    std::map<std::string, int> deletions;
};

class TracingCommand : public Command
{
public:
    TracingCommand(Journal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~TracingCommand() override
    {
        ++m_journal.deletions[m_name];
        m_journal.calls.push_back("~" + m_name);
    }
    void start() override { m_journal.calls.push_back("start " + m_name); }
    void cancel() override { m_journal.calls.push_back("cancel " + m_name); }

private:
    Journal& m_journal;
    std::string m_name;
};

// Throws before anything reaches the journal, so the sole trace it leaves is the inherited
// destructor's "~" entry and deletion count.
class ThrowingCommand : public TracingCommand
{
public:
    using TracingCommand::TracingCommand;
    void start() override { throw std::runtime_error("cannot apply"); }
};

// Keeps the deque's order, front to back. A pointer without an entry in ids makes at() throw, so
// commands shown this way must come from History::make.
std::vector<std::string> names(const std::deque<Command*>& commands,
                               const std::map<Command*, std::string>& ids)
{
    std::vector<std::string> out;
    for (Command* c : commands)
        out.push_back(ids.at(c));
    return out;
}

// Records commands by name on one history and lets the test read the lists by name.
struct History
{
    // Declared before the stack because members are destroyed in reverse order: commands still in
    // the stack write to the journal as they are deleted.
    Journal journal;
    CommandStack stack;
    // Entries stay after their command is deleted. The pointers serve as keys and are not
    // dereferenced, and make() overwrites the entry if an address is used again.
    std::map<Command*, std::string> ids;

    // Hands out an owning raw pointer: the test must pass it to the stack or delete it.
    Command* make(const std::string& name)
    {
        auto* c = new TracingCommand(journal, name);
        ids[c] = name;
        return c;
    }
    void record(const std::string& name, bool execute = true)
    {
        // A fatal assertion inside a helper returns from the helper alone, so the calling test
        // still runs on after a failure here.
        ASSERT_TRUE(stack.callCommand(make(name), execute));
    }
    std::vector<std::string> undoList() const { return names(stack.undoCommands(), ids); }
    std::vector<std::string> redoList() const { return names(stack.redoCommands(), ids); }
};

using Names = std::vector<std::string>;

TEST(CommandStack, FreshHistoryHasNothingToUndoOrRedo)
{
    CommandStack stack;
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.canRedo());
    EXPECT_FALSE(stack.undo());
    EXPECT_FALSE(stack.redo());
    EXPECT_EQ(stack.popUndoCommand(), nullptr);
    EXPECT_EQ(stack.popRedoCommand(), nullptr);
}

TEST(CommandStack, RecordingAfterUndoDropsAndDeletesTheRedoList)
{
    History h;
    h.record("A");
    h.record("B");
    h.record("C");
    // Two undos leave A in the undo list and C, B in the redo list, with B at the back as the
    // latest undone.
    ASSERT_TRUE(h.stack.undo());
    ASSERT_TRUE(h.stack.undo());
    h.journal.calls.clear();
    h.record("D");
    EXPECT_EQ(h.undoList(), (Names{"A", "D"}));
    EXPECT_TRUE(h.redoList().empty());
    // D is applied before the commands it replaces are dropped, the newest undone first.
    EXPECT_EQ(h.journal.calls, (Names{"start D", "~B", "~C"}));
    EXPECT_EQ(h.journal.deletions["B"], 1);
    EXPECT_EQ(h.journal.deletions["C"], 1);
}

TEST(CommandStack, RecordWithoutExecutingAppliesNothingUntilRedo)
{
    History h;
    // With execute false the stack takes the command as already applied: start is not called, yet
    // undo cancels it and redo starts it like any other.
    h.record("A", false);
    EXPECT_TRUE(h.journal.calls.empty());
    ASSERT_TRUE(h.stack.undo());
    ASSERT_TRUE(h.stack.redo());
    EXPECT_EQ(h.journal.calls, (Names{"cancel A", "start A"}));
    EXPECT_EQ(h.undoList(), (Names{"A"}));
}

TEST(CommandStack, NullCommandIsRefusedAndKeepsTheRedoList)
{
    History h;
    h.record("A");
    ASSERT_TRUE(h.stack.undo());
    // The refusal has to come before the redo list is dropped, otherwise a null command would cost
    // the user A.
    EXPECT_FALSE(h.stack.callCommand(nullptr, true));
    EXPECT_FALSE(h.stack.callCommand(nullptr, false));
    EXPECT_EQ(h.redoList(), (Names{"A"}));
    EXPECT_TRUE(h.undoList().empty());
    // Null pushes are ignored as well.
    h.stack.pushUndoCommand(nullptr);
    h.stack.pushRedoCommand(nullptr);
    EXPECT_TRUE(h.undoList().empty());
    EXPECT_EQ(h.redoList(), (Names{"A"}));
}

TEST(CommandStack, RedoTakesTheMostRecentlyUndoneAndKeepsTheRest)
{
    History h;
    for (const char* n : {"A", "B", "C"})
        h.record(n);
    // The undo list ends up empty and the redo list reads C, B, A. Redo takes from the back, so A
    // returns first and C last.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.stack.undo());
    EXPECT_FALSE(h.stack.undo());
    h.journal.calls.clear();
    ASSERT_TRUE(h.stack.redo());
    EXPECT_EQ(h.journal.calls, (Names{"start A"}));
    EXPECT_EQ(h.redoList(), (Names{"C", "B"}));
    ASSERT_TRUE(h.stack.redo());
    EXPECT_EQ(h.journal.calls, (Names{"start A", "start B"}));
    EXPECT_EQ(h.undoList(), (Names{"A", "B"}));
    EXPECT_EQ(h.redoList(), (Names{"C"}));
}

TEST(CommandStack, UndoCancelsInReverseOrder)
{
    History h;
    for (const char* n : {"A", "B", "C"})
        h.record(n);
    h.journal.calls.clear();
    while (h.stack.undo())
    {
    }
    EXPECT_EQ(h.journal.calls, (Names{"cancel C", "cancel B", "cancel A"}));
    EXPECT_FALSE(h.stack.canUndo());
    EXPECT_TRUE(h.stack.canRedo());
}

TEST(CommandStack, ClearDeletesUndoListNewestFirstThenRedoList)
{
    History h;
    for (const char* n : {"A", "B", "C", "D"})
        h.record(n);
    // Leaves A, B to undo and D, C to redo. Both lists are emptied from the back, giving B, A and
    // then C, D, and no cancel is written: clearing forgets the steps without reverting them.
    ASSERT_TRUE(h.stack.undo());
    ASSERT_TRUE(h.stack.undo());
    h.journal.calls.clear();
    h.stack.clearCommand();
    EXPECT_EQ(h.journal.calls, (Names{"~B", "~A", "~C", "~D"}));
    EXPECT_FALSE(h.stack.canUndo());
    EXPECT_FALSE(h.stack.canRedo());
}

TEST(CommandStack, PoppedCommandBelongsToTheCaller)
{
    History h;
    h.record("A");
    h.record("B");
    Command* b = h.stack.popUndoCommand();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(h.ids[b], "B");
    h.stack.clearCommand();
    // Uses count() because [] would insert the name. Clearing deleted A but could not reach B,
    // which had left the stack.
    EXPECT_EQ(h.journal.deletions.count("B"), 0u);
    delete b;
    EXPECT_EQ(h.journal.deletions["B"], 1);

    // Goes straight onto the redo list without being started, and comes back as the same pointer
    // for the test to delete.
    Command* c = h.make("C");
    h.stack.pushRedoCommand(c);
    EXPECT_EQ(h.stack.popRedoCommand(), c);
    delete c;
}

TEST(CommandStack, EveryCommandIsDeletedExactlyOnce)
{
    // Lives outside the inner block so that the counts can be read once the stacks are gone.
    Journal journal;
    {
        CommandStack stack;
        for (const char* n : {"A", "B", "C", "D", "E"})
            stack.callCommand(new TracingCommand(journal, n), true);
        // The undos take back E and D and the redo returns D, so E alone is waiting when F is
        // recorded. After F is undone, A to D sit in the undo list and F in the redo list, so the
        // moves below carry both lists.
        stack.undo();
        stack.undo();
        stack.redo();
        stack.callCommand(new TracingCommand(journal, "F"), false); // drops D
        stack.undo();
        // A moved history hands its commands over; only the new owner deletes them.
        CommandStack moved(std::move(stack));
        CommandStack assigned;
        assigned.callCommand(new TracingCommand(journal, "G"), true);
        assigned = std::move(moved); // G goes with the old contents
        EXPECT_EQ(journal.deletions["G"], 1);
    }
    // The history destroyed with commands left deletes each of them once.
    for (const char* n : {"A", "B", "C", "D", "E", "F", "G"})
        EXPECT_EQ(journal.deletions[n], 1) << n;
}

TEST(CommandStack, CommandThatFailsToApplyIsNotLeakedOrRecorded)
{
    Journal journal;
    CommandStack stack;
    stack.callCommand(new TracingCommand(journal, "A"), true);
    stack.undo();
    // A waits in the redo list. X throws while being applied, so the stack deletes it and passes
    // the exception on before the redo list is touched: nothing to undo, A still there to redo.
    EXPECT_THROW(stack.callCommand(new ThrowingCommand(journal, "X"), true), std::runtime_error);
    EXPECT_EQ(journal.deletions["X"], 1);
    EXPECT_FALSE(stack.canUndo());
    EXPECT_TRUE(stack.canRedo());
}

// The manager works on the history of the scene's mode at each call.
class CommandManagerTest : public ::testing::Test
{
protected:
    // The scene outlives the test, so a mode left behind would decide which history the next test
    // records on.
    void SetUp() override { setMode(RM_MODEL_EDIT, true); }
    void TearDown() override { setMode(RM_MODEL_EDIT, true); }

    // When the scene is already in the wanted mode it first steps to another one, so that the
    // final call is a real change of mode carrying the separate flag.
    static void setMode(RenderMode mode, bool separate)
    {
        Scene* scene = Singleton<Scene>::instance();
        if (scene->renderMode() == mode)
            scene->setRenderMode(mode == RM_MODEL_EDIT ? RM_PREVIEW : RM_MODEL_EDIT, separate);
        scene->setRenderMode(mode, separate);
    }

    void record(const std::string& name)
    {
        ASSERT_TRUE(manager.callCommand(new TracingCommand(journal, name), true));
    }

    // Adds undo and redo entries per history, so an undo leaves the numbers alone while recording
    // and clearing change them.
    std::vector<int> sizes()
    {
        std::vector<int> out;
        for (int m = 0; m < CommandManager::kHistoryCount; ++m)
            out.push_back(static_cast<int>(manager.commandStack(m)->undoCommands().size() +
                                           manager.commandStack(m)->redoCommands().size()));
        return out;
    }

    Journal journal;
    // A fresh manager for each test, not the singleton, so its histories start empty.
    CommandManager manager;
};

TEST_F(CommandManagerTest, FreshManagerHasNothingToUndoOrRedo)
{
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_FALSE(manager.undo());
    EXPECT_FALSE(manager.redo());
    EXPECT_EQ(manager.commandStack(), manager.commandStack(RM_MODEL_EDIT));
    // An index outside 0 to kHistoryCount - 1 yields null instead of a stack.
    EXPECT_EQ(manager.commandStack(-1), nullptr);
    EXPECT_EQ(manager.commandStack(5), nullptr);
}

TEST_F(CommandManagerTest, EachModeRecordsOnItsOwnHistory)
{
    const RenderMode modes[] = {RM_MODEL_EDIT, RM_PREVIEW, RM_SUPPORT_EDIT, RM_SCAFFOLD_EDIT,
                                RM_PRIME_TOWER_EDIT};
    for (RenderMode mode : modes)
    {
        setMode(mode, true);
        EXPECT_EQ(manager.commandStack(), manager.commandStack(mode));
        // The mode with value m records m + 1 commands, so the sizes differ and a mix-up between
        // histories would show. For value 2 these are m2-0, m2-1 and m2-2, and undo must cancel
        // m2-2.
        for (int i = 0; i <= static_cast<int>(mode); ++i)
            record("m" + std::to_string(mode) + "-" + std::to_string(i));
    }
    EXPECT_EQ(sizes(), (std::vector<int>{1, 2, 3, 4, 5}));
    for (RenderMode mode : modes)
    {
        setMode(mode, true);
        journal.calls.clear();
        ASSERT_TRUE(manager.undo());
        // The newest step of this mode, not of the one recorded last.
        const std::string newest = "m" + std::to_string(mode) + "-" + std::to_string(static_cast<int>(mode));
        EXPECT_EQ(journal.calls, (Names{"cancel " + newest}));
        EXPECT_TRUE(manager.canRedo());
    }
}

TEST_F(CommandManagerTest, SupportEditRecordsAreUnseenInModelEdit)
{
    setMode(RM_SUPPORT_EDIT, true);
    record("support");
    setMode(RM_MODEL_EDIT, true);
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.undo());
    EXPECT_TRUE(journal.calls == Names{"start support"});
}

TEST_F(CommandManagerTest, LeavingSupportEditDiscardsItsHistory)
{
    // The order the mode switch follows: clear while still in the old mode, then switch.
    record("model");
    setMode(RM_SUPPORT_EDIT, true);
    record("s1");
    record("s2");
    manager.undo();
    // Acts on the current mode's history, here s1 to undo and s2 to redo. Called after the switch
    // it would delete "model" and leave both of these.
    manager.clearCommand();
    setMode(RM_MODEL_EDIT, true);
    EXPECT_EQ(journal.deletions["s1"], 1);
    EXPECT_EQ(journal.deletions["s2"], 1);
    EXPECT_EQ(sizes(), (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_TRUE(manager.canUndo());
}

TEST_F(CommandManagerTest, SharedHistoryUsesTheModelEditHistory)
{
    // With separate false the scene stays in scaffold edit, but its commands land in history 0.
    setMode(RM_SCAFFOLD_EDIT, false);
    EXPECT_EQ(manager.commandStack(), manager.commandStack(RM_MODEL_EDIT));
    record("shared");
    EXPECT_EQ(sizes(), (std::vector<int>{1, 0, 0, 0, 0}));
}

TEST_F(CommandManagerTest, ClearCommandVersusClearAllCommand)
{
    // Gives every history one command to undo (a) and one to redo (b), hence a size of 2 each.
    for (int m = 0; m < CommandManager::kHistoryCount; ++m)
    {
        setMode(static_cast<RenderMode>(m), true);
        record("a" + std::to_string(m));
        record("b" + std::to_string(m));
        manager.undo();
    }
    setMode(RM_MODEL_EDIT, true);
    manager.clearCommand();
    EXPECT_EQ(sizes(), (std::vector<int>{0, 2, 2, 2, 2}));
    journal.calls.clear();
    manager.clearAllCommand();
    EXPECT_EQ(sizes(), (std::vector<int>{0, 0, 0, 0, 0}));
    // Index order, each undo list before its redo list.
    EXPECT_EQ(journal.calls, (Names{"~a1", "~b1", "~a2", "~b2", "~a3", "~b3", "~a4", "~b4"}));
}

TEST_F(CommandManagerTest, RedoListSurvivesANullCommand)
{
    record("A");
    manager.undo();
    // The manager must refuse null without dropping the redo list, so A can still be redone.
    EXPECT_FALSE(manager.callCommand(nullptr, true));
    EXPECT_TRUE(manager.canRedo());
    EXPECT_TRUE(manager.redo());
}

TEST(CommandManagerSingleton, IsOneProcessWideObject)
{
    EXPECT_EQ(Singleton<CommandManager>::instance(), Singleton<CommandManager>::instance());
}

} // namespace
