/*
 * Tests TModel and TObserver. Observers join a model through SetModel, and Notify calls each
 * attached observer's OnUpdate in attach order, passing the observer itself. Observers without an
 * event are kept but skipped. The tests check that duplicate attaches are ignored and what
 * AddObserver and RemoveObserver return. They also cover moving between models and either side
 * being destroyed first. A parameterized table changes the list from inside a notification and
 * checks that no observer runs after it leaves and none is skipped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "document/model_observer.h"

namespace {

// An observer that writes its name into a shared log on every update.
std::unique_ptr<TObserver> Named(std::vector<std::string>& log, const std::string& name) {
    // The lambda holds log by reference, so log must outlive the observer; the name is copied.
    return std::make_unique<TObserver>([&log, name](TObserver*) { log.push_back(name); });
}

TEST(ModelObserver, NotifiesInAttachOrderAndSkipsUnassignedEvents) {
    TModel model;
    model.Notify();  // no observers: nothing happens

    std::vector<std::string> log;
    auto a = Named(log, "A");
    // Counted among the observers (3 below) but writes nothing on Notify.
    TObserver silent;  // no event
    auto b = Named(log, "B");
    a->SetModel(&model);
    silent.SetModel(&model);
    b->SetModel(&model);
    model.Notify();
    model.Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_EQ(model.ObserverCount(), 3);
}

TEST(ModelObserver, SenderIsTheObserver) {
    TModel model;
    TObserver* seen = nullptr;
    TObserver observer([&](TObserver* sender) { seen = sender; });
    observer.SetModel(&model);
    model.Notify();
    EXPECT_EQ(seen, &observer);
}

TEST(ModelObserver, AttachingTwiceHasNoEffect) {
    TModel model;
    std::vector<std::string> log;
    auto a = Named(log, "A");
    auto b = Named(log, "B");
    a->SetModel(&model);
    b->SetModel(&model);
    a->SetModel(&model);  // keeps its place ahead of B
    // Adding an observer already present returns its existing position, 0, instead of appending a
    // second entry.
    EXPECT_EQ(model.AddObserver(a.get()), 0);
    EXPECT_EQ(model.ObserverCount(), 2);
    model.Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
}

TEST(ModelObserver, AddAndRemoveAnswerPositions) {
    TModel model;
    TObserver a, b;
    EXPECT_EQ(model.AddObserver(&a), 0);
    EXPECT_EQ(model.AddObserver(&b), 1);
    // Remove returns the position the observer held, or -1 when it is absent; later observers
    // shift down, so b moves to 0.
    EXPECT_EQ(model.RemoveObserver(&a), 0);
    EXPECT_EQ(model.RemoveObserver(&a), -1);
    EXPECT_EQ(model.ObserverAt(0), &b);
    // An index past the end gives null rather than failing.
    EXPECT_EQ(model.ObserverAt(1), nullptr);
    model.RemoveObserver(&b);
}

TEST(ModelObserver, MovingToAnotherModelDetachesFromTheFirst) {
    TModel first, second;
    std::vector<std::string> log;
    auto a = Named(log, "A");
    a->SetModel(&first);
    // Attaching to a second model removes the observer from the first.
    a->SetModel(&second);
    first.Notify();
    EXPECT_TRUE(log.empty());
    second.Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"A"}));
    a->SetModel(nullptr);
    EXPECT_EQ(second.ObserverCount(), 0);
    EXPECT_EQ(a->GetModel(), nullptr);
}

TEST(ModelObserver, DestroyingTheModelFirstLeavesObserversWithoutModel) {
    std::vector<std::string> log;
    auto a = Named(log, "A");
    auto b = Named(log, "B");
    {
        TModel model;
        a->SetModel(&model);
        b->SetModel(&model);
    }
    // The model's destruction clears the model pointer of every attached observer.
    EXPECT_EQ(a->GetModel(), nullptr);
    EXPECT_EQ(b->GetModel(), nullptr);
    // Destroying the observers now touches no model (the sanitizer build would see it).
    a.reset();
    b.reset();
    EXPECT_TRUE(log.empty());
}

TEST(ModelObserver, DestroyingAnObserverFirstDetachesIt) {
    TModel model;
    std::vector<std::string> log;
    auto a = Named(log, "A");
    auto b = Named(log, "B");
    a->SetModel(&model);
    b->SetModel(&model);
    a.reset();
    // An observer's destructor removes it from its model, so only B is left to notify.
    EXPECT_EQ(model.ObserverCount(), 1);
    model.Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"B"}));
}

// What an observer does to the list while it is being notified, and who runs then.
struct DuringNotifyCase {
    const char* name;
    // Observers A, B, C, D are attached in order; B acts while notified.
    void (*act)(TModel& model, std::vector<std::unique_ptr<TObserver>>& observers);
    std::vector<std::string> first;   // run by the notification during which B acts
    std::vector<std::string> second;  // run by the next notification
};

void PrintTo(const DuringNotifyCase& c, std::ostream* out) { *out << c.name; }

class ModelObserverDuringNotify : public ::testing::TestWithParam<DuringNotifyCase> {};

TEST_P(ModelObserverDuringNotify, NoObserverIsSkippedOrCalledAfterItGoes) {
    const DuringNotifyCase& c = GetParam();
    TModel model;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TObserver>> observers;
    for (const char* name : {"A", "B", "C", "D"})
        observers.push_back(Named(log, name));
    bool acted = false;
    // Replaces B's event after creation; acting only once keeps the nested Notify case from
    // recursing without end.
    observers[1]->OnUpdate = [&](TObserver*) {
        log.push_back("B");
        if (!acted) {
            acted = true;
            c.act(model, observers);
        }
    };
    for (auto& o : observers)
        o->SetModel(&model);
    model.Notify();
    EXPECT_EQ(log, c.first) << c.name;
    log.clear();
    model.Notify();
    EXPECT_EQ(log, c.second) << c.name;
    // Observers still alive are detached before the test ends; those reset by a case are skipped.
    for (auto& o : observers)
        if (o)
            o->SetModel(nullptr);
}

// Trace of "notifies again from inside": the outer pass runs A and B. B detaches A and notifies
// again, and that pass runs B, C and D. The outer pass then resumes at C and D, giving A B B C D C
// D.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelObserverDuringNotify,
    ::testing::Values(
        DuringNotifyCase{"detaches itself", [](TModel&, auto& o) { o[1]->SetModel(nullptr); },
                         {"A", "B", "C", "D"}, {"A", "C", "D"}},
        DuringNotifyCase{"destroys itself", [](TModel&, auto& o) { o[1].reset(); },
                         {"A", "B", "C", "D"}, {"A", "C", "D"}},
        DuringNotifyCase{"detaches an earlier one", [](TModel&, auto& o) { o[0]->SetModel(nullptr); },
                         {"A", "B", "C", "D"}, {"B", "C", "D"}},
        DuringNotifyCase{"destroys an earlier one", [](TModel&, auto& o) { o[0].reset(); },
                         {"A", "B", "C", "D"}, {"B", "C", "D"}},
        DuringNotifyCase{"destroys the next one", [](TModel&, auto& o) { o[2].reset(); },
                         {"A", "B", "D"}, {"A", "B", "D"}},
        DuringNotifyCase{"detaches the last one", [](TModel&, auto& o) { o[3]->SetModel(nullptr); },
                         {"A", "B", "C"}, {"A", "B", "C"}},
        DuringNotifyCase{"detaches everyone", [](TModel&, auto& o) { for (auto& x : o) x->SetModel(nullptr); },
                         {"A", "B"}, {}},
        DuringNotifyCase{"re-attaches an earlier one at the end",
                         [](TModel& m, auto& o) {
                             o[0]->SetModel(nullptr);
                             o[0]->SetModel(&m);
                         },
                         {"A", "B", "C", "D", "A"}, {"B", "C", "D", "A"}},
        DuringNotifyCase{"notifies again from inside",
                         [](TModel& m, auto& o) {
                             o[0]->SetModel(nullptr);
                             m.Notify();
                         },
                         {"A", "B", "B", "C", "D", "C", "D"}, {"B", "C", "D"}}),
    CaseName<DuringNotifyCase>);

// The killer destroys the model while the model is notifying. C is not run afterwards, and C's
// model pointer is left null.
TEST(ModelObserver, ModelDestroyedDuringItsOwnNotification) {
    auto model = std::make_unique<TModel>();
    std::vector<std::string> log;
    auto a = Named(log, "A");
    TObserver killer([&](TObserver*) {
        log.push_back("killer");
        model.reset();
    });
    auto c = Named(log, "C");
    a->SetModel(model.get());
    killer.SetModel(model.get());
    c->SetModel(model.get());
    model->Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "killer"}));
    EXPECT_EQ(c->GetModel(), nullptr);
}

}  // namespace
