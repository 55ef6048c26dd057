/*
 * Tests the undo and redo history of TSpriteDataModule. A table of step strings drives PushUndo,
 * Undo, Redo, DropNewestUndo and ClearHistory, then compares both lists, which are rendered by the
 * names of TestCommand objects. The inverse of a TestCommand adds or removes a prime on its name,
 * so each list shows which steps moved where. After each step the test also checks that the fake
 * window's undo and redo switches match the lists. Further tests cover the order of inverse and
 * run, a long history, throwing commands, no leaked commands (counted in liveCommands), window
 * refreshes, document destruction and the modified flag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "document/sprite_data_module.h"
#include "fake_main_window.h"

namespace {

// Raised by each TestCommand constructor and lowered by its destructor, so comparing it before and
// after a scope shows whether the history freed every command it took.
int liveCommands = 0;

// A command named by a letter; its inverse carries the name with a prime added or
// removed, so the lists read as the history moves ("B" undone leaves "B'" to redo).
class TestCommand : public CUndoRedoCommand {
public:
    std::string name;
    std::vector<std::string>* log;
    // When set, CreateInverse returns null; the cases expect the undone step then to leave nothing
    // on the redo list.
    bool nullInverse = false;
    // When set, Execute throws before logging, so a failed run leaves no "run" entry.
    bool throws = false;

    TestCommand(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) { ++liveCommands; }
    ~TestCommand() override { --liveCommands; }

    void Execute() override {
        if (throws)
            throw std::runtime_error("execute failed");
        log->push_back("run " + name);
    }
    CommandPtr CreateInverse() const override {
        // Logged before the null check, so a null inverse still shows in the log and the order
        // against "run" can be checked.
        log->push_back("inverse of " + name);
        if (nullInverse)
            return nullptr;
        // Example: "B" gives "B'", and "B'" gives "B" again; an empty name is treated as unprimed
        // and gets a prime.
        const bool primed = !name.empty() && name.back() == '\'';
        return std::make_unique<TestCommand>(primed ? name.substr(0, name.size() - 1) : name + "'", log);
    }
};

// Joins names front to back with single spaces, e.g. "B A". The cast assumes every entry is a
// non-null TestCommand.
std::string Names(const TSpriteDataModule::CommandList& list) {
    std::string out;
    for (const auto& command : list) {
        if (!out.empty())
            out += " ";
        out += static_cast<const TestCommand&>(*command).name;
    }
    return out;
}

struct HistoryCase {
    const char* name;
    // Steps separated by spaces: "A" pushes command A, "A!" pushes A whose inverse is
    // null, "0" pushes null, "u" undo, "r" redo, "d" drops the newest undo, "c" clears.
    const char* steps;
    const char* undo;  // newest first
    // Also read front first: after "A B u u" the inverse of A, undone last, is in front, giving
    // "A' B'".
    const char* redo;
};

// Lets gtest print a failing case by its name instead of a byte dump of the struct.
void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.name; }

class HistorySequence : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistorySequence, ListsAfterSteps) {
    const HistoryCase& c = GetParam();
    TestDocument t;
    std::vector<std::string> log;
    std::istringstream steps(c.steps);
    std::string step;
    // operator>> splits on any whitespace, and each token it yields is non-empty, so step.back()
    // below is safe to call.
    while (steps >> step) {
        if (step == "u")
            t.doc().Undo();
        else if (step == "r")
            t.doc().Redo();
        else if (step == "d")
            t.doc().DropNewestUndo();
        else if (step == "c")
            t.doc().ClearHistory();
        else if (step == "0")
            t.doc().PushUndo(nullptr);
        else {
            // "B!" becomes a command named "B" whose inverse is null.
            const bool nullInverse = step.back() == '!';
            auto command = std::make_unique<TestCommand>(nullInverse ? step.substr(0, step.size() - 1) : step, &log);
            command->nullInverse = nullInverse;
            t.doc().PushUndo(std::move(command));
        }
        // The window's actions follow the lists after every step.
        EXPECT_EQ(t.window.undo_enabled, !t.doc().UndoList.empty()) << c.name << " after " << step;
        EXPECT_EQ(t.window.redo_enabled, !t.doc().RedoList.empty()) << c.name << " after " << step;
    }
    EXPECT_EQ(Names(t.doc().UndoList), c.undo) << c.name;
    EXPECT_EQ(Names(t.doc().RedoList), c.redo) << c.name;
}

// Trace of "drop newest keeps redo as the push left it": A, then u leaves redo "A'", pushing B
// clears redo, and d removes B, so both lists end empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistorySequence,
    ::testing::Values(HistoryCase{"push", "A B", "B A", ""},
                      HistoryCase{"undo moves the inverse to redo", "A B u", "A", "B'"},
                      HistoryCase{"undo twice", "A B u u", "", "A' B'"},
                      HistoryCase{"redo moves the inverse back", "A B u u r", "A", "B'"},
                      HistoryCase{"undo redo undo", "A u r u", "", "A'"},
                      HistoryCase{"push clears redo", "A B u C", "C A", ""},
                      HistoryCase{"null push clears redo only", "A B u 0", "A", ""},
                      HistoryCase{"redo does not clear redo", "A B C u u u r", "A", "B' C'"},
                      HistoryCase{"null inverse ends the chain", "A B! u", "A", ""},
                      HistoryCase{"null inverse consumes only its own step", "A B! u u", "", "A'"},
                      HistoryCase{"undo with empty list", "u u", "", ""},
                      HistoryCase{"redo with empty list", "A r", "A", ""},
                      HistoryCase{"drop newest", "A B d", "A", ""},
                      HistoryCase{"drop newest keeps redo as the push left it", "A u B d", "", ""},
                      HistoryCase{"drop with empty list", "d", "", ""},
                      HistoryCase{"clear", "A B u c", "", ""}),
    CaseName<HistoryCase>);

// The inverse must exist before Execute runs, so the log reads "inverse of A" before "run A".
TEST(History, UndoBuildsTheInverseBeforeRunning) {
    TestDocument t;
    std::vector<std::string> log;
    t.doc().PushUndo(std::make_unique<TestCommand>("A", &log));
    t.doc().Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"inverse of A", "run A"}));
}

// No cap on the history at 1000 entries; the last push, "999", sits at the front.
TEST(History, AThousandPushesKeepAThousandCommands) {
    TestDocument t;
    std::vector<std::string> log;
    for (int i = 0; i < 1000; ++i)
        t.doc().PushUndo(std::make_unique<TestCommand>(std::to_string(i), &log));
    ASSERT_EQ(t.doc().UndoList.size(), 1000u);
    EXPECT_EQ(static_cast<const TestCommand&>(*t.doc().UndoList.front()).name, "999");
    EXPECT_EQ(static_cast<const TestCommand&>(*t.doc().UndoList.back()).name, "0");
}

TEST(History, ThrowingCommandStaysAtTheFrontAndLeaksNothing) {
    const int before = liveCommands;
    {
        TestDocument t;
        std::vector<std::string> log;
        t.doc().PushUndo(std::make_unique<TestCommand>("A", &log));
        auto failing = std::make_unique<TestCommand>("B", &log);
        failing->throws = true;
        t.doc().PushUndo(std::move(failing));
        ASSERT_EQ(Names(t.doc().UndoList), "B A");
        EXPECT_THROW(t.doc().Undo(), std::runtime_error);
        // Both lists as they were, the failing command still in front, its inverse freed.
        EXPECT_EQ(Names(t.doc().UndoList), "B A");
        EXPECT_EQ(Names(t.doc().RedoList), "");
        // A and B are still held by the undo list; the inverse built for B before the throw has
        // already been freed.
        EXPECT_EQ(liveCommands - before, 2);

        // The same on the redo side.
        t.doc().ClearHistory();
        auto failingRedo = std::make_unique<TestCommand>("C", &log);
        failingRedo->throws = true;
        // Placed straight on the redo list, since a throwing command could otherwise only get
        // there by being the inverse of an undo.
        t.doc().RedoList.push_front(std::move(failingRedo));
        EXPECT_THROW(t.doc().Redo(), std::runtime_error);
        EXPECT_EQ(Names(t.doc().RedoList), "C");
        EXPECT_EQ(Names(t.doc().UndoList), "");
    }
    // Destroying the document has freed every command, including the one left on the redo list.
    EXPECT_EQ(liveCommands, before);
}

// Six calls, six refreshes: ClearHistory and a null push refresh even with both lists empty. Undo,
// Redo and DropNewestUndo on empty lists do not.
TEST(History, EveryChangeRefreshesTheWindow) {
    TestDocument t;
    std::vector<std::string> log;
    // Cleared so that only calls made by the steps below are counted.
    t.window.calls.clear();
    t.doc().PushUndo(std::make_unique<TestCommand>("A", &log));
    t.doc().Undo();
    t.doc().Redo();
    t.doc().DropNewestUndo();
    t.doc().ClearHistory();
    t.doc().PushUndo(nullptr);
    EXPECT_EQ(t.window.Count("history"), 6u);
    // Empty lists: nothing ran, nothing to refresh.
    t.window.calls.clear();
    t.doc().Undo();
    t.doc().Redo();
    t.doc().DropNewestUndo();
    EXPECT_TRUE(t.window.calls.empty());
}

// The document's destructor is expected to clear the history and tell the window, which outlives
// it, exactly once. Afterwards the global SpriteDataModule pointer must be null.
TEST(History, DestroyingTheDocumentClearsHistoryWhileTheWindowStillReadsIt) {
    FakeMainWindow window;
    std::vector<std::string> log;
    {
        TSpriteDataModule doc(&window);
        doc.PushUndo(std::make_unique<TestCommand>("A", &log));
        EXPECT_TRUE(window.undo_enabled);
        // Cleared so that only the destructor's calls remain to compare.
        window.calls.clear();
    }
    EXPECT_EQ(window.calls, (std::vector<std::string>{"history"}));
    EXPECT_FALSE(window.undo_enabled);
    EXPECT_EQ(SpriteDataModule, nullptr);
}

}  // namespace

// The document knows whether it changed since it was created, opened or saved: every
// recorded command, undo and redo count; a null push, a throwing undo and a failed save
// do not change what it knows.
TEST(History, TheDocumentKnowsWhetherItChanged) {
    std::vector<std::string> log;
    TSpriteDataModule doc;
    EXPECT_FALSE(doc.IsModified());
    // A null push changes nothing the flag tracks, though it still clears redo and refreshes the
    // window.
    doc.PushUndo(nullptr);
    EXPECT_FALSE(doc.IsModified());
    doc.PushUndo(std::make_unique<TestCommand>("A", &log));
    EXPECT_TRUE(doc.IsModified());

    // Cleared before each step so each check sees only that one step.
    doc.ClearModified();
    doc.Undo();
    EXPECT_TRUE(doc.IsModified());
    doc.ClearModified();
    doc.Redo();
    EXPECT_TRUE(doc.IsModified());

    doc.ClearModified();
    auto failing = std::make_unique<TestCommand>("B", &log);
    failing->throws = true;
    // Put in place without PushUndo so the flag is still clear when the throwing undo runs.
    doc.UndoList.push_front(std::move(failing));
    EXPECT_THROW(doc.Undo(), std::runtime_error);
    EXPECT_FALSE(doc.IsModified());
}
