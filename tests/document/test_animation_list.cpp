/*
 * Tests CAnimations, the document's list of animations and its current one. Covered are the
 * "Animation<n>" default names with their first-free numbering, exact byte comparison of names,
 * and ids restored through AddWithId. Also covered are selection and position lookups, and how
 * Remove picks a new current animation. Most tests build a local list with Add. One appends
 * straight to `animations`, as the project reader does, to fill every default name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/animations.h"

namespace {

// Screen rectangle for animations whose size does not matter to the test.
const TRect kScreen(0, 0, 640, 480);

// Joins the names in list order with commas. An empty list gives "", which the removal cases
// compare against.
std::string Names(const CAnimations& list) {
    std::string s;
    for (const auto& a : list.animations) {
        if (!s.empty()) s += ',';
        s += a->animation_name;
    }
    return s;
}

// A new list has no animations and no current one. At(0) on it returns null instead of failing.
TEST(AnimationList, StartsEmpty) {
    CAnimations list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.current, nullptr);
    EXPECT_EQ(list.At(0), nullptr);
}

// AddDefault takes the lowest n whose "Animation<n>" text is unused. It appends that animation at
// the end, makes it current, gives it the passed rect and clears its scene flag. For example,
// {Animation0, Animation2} yields Animation1.
TEST(AnimationList, DefaultNamesTakeTheFirstFreeNumber) {
    struct Case {
        std::vector<std::string> existing;
        const char* added;
    };
    const Case cases[] = {
        {{}, "Animation0"},
        {{"Animation0", "Animation2"}, "Animation1"},
        {{"Animation0", "Animation1"}, "Animation2"},
        {{"animation0", "Animation00", "Animation 0"}, "Animation0"},  // only the exact text counts
        {{"Animation1"}, "Animation0"},
    };
    for (const Case& c : cases) {
        CAnimations list;
        for (const std::string& n : c.existing) ASSERT_TRUE(list.Add(n, kScreen, false));
        ASSERT_TRUE(list.AddDefault(TRect(0, 0, 32, 24)));
        ASSERT_NE(list.current, nullptr);
        EXPECT_EQ(list.current->animation_name, c.added);
        EXPECT_EQ(list.current, list.At(list.Count() - 1));
        EXPECT_EQ(list.current->rect, TRect(0, 0, 32, 24));
        EXPECT_FALSE(list.current->scene);

    }
}

// Whatever the string held, including an unused "Animation7" or "", it is replaced by the first
// free default name.
TEST(AnimationList, MakeUniqueNameIgnoresWhatTheTextHeld) {
    CAnimations list;
    std::string name = "Animation7";
    ASSERT_TRUE(list.MakeUniqueName(name));
    EXPECT_EQ(name, "Animation0");
    list.Add("Animation0", kScreen, false);
    list.Add("Animation1", kScreen, false);
    name = "";
    ASSERT_TRUE(list.MakeUniqueName(name));
    EXPECT_EQ(name, "Animation2");
}

// DefaultName(0) to DefaultName(kDefaultNameCount − 1) run from "Animation0" to "Animation9999".
// Once all are taken, MakeUniqueName and AddDefault both return false, change neither the string
// nor the list, and leave the current animation alone.
TEST(AnimationList, AllDefaultNamesTaken) {
    CAnimations list;
    // Straight into the list, as the project reader appends.
    for (int i = 0; i < CAnimations::kDefaultNameCount; ++i)
        list.animations.push_back(
            std::make_unique<CSpriteAnimation>(CAnimations::DefaultName(i), kScreen, false));
    EXPECT_EQ(list.animations.back()->animation_name, "Animation9999");
    // Set directly so the test can see that the failing AddDefault does not move the current
    // animation.
    list.current = list.At(5);
    std::string name = "kept";
    EXPECT_FALSE(list.MakeUniqueName(name));
    EXPECT_EQ(name, "kept");
    EXPECT_FALSE(list.AddDefault(kScreen));
    EXPECT_EQ(list.Count(), CAnimations::kDefaultNameCount);
    EXPECT_EQ(list.current, list.At(5));
    // A name outside the default range can still be added by hand.
    EXPECT_TRUE(list.Add("Animation10000", kScreen, false));
}

// Duplicate names are refused by both Add and AddWithId, and the current animation stays put. Any
// difference in case, blanks, length or bytes makes a distinct name, which brings the count here
// to five.
TEST(AnimationList, NamesAreComparedByteForByte) {
    CAnimations list;
    ASSERT_TRUE(list.Add("Walk", kScreen, false));
    CSpriteAnimation* walk = list.current;
    EXPECT_FALSE(list.Add("Walk", kScreen, true));
    EXPECT_FALSE(list.AddWithId("Walk", kScreen, false, 900));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.current, walk);
    EXPECT_TRUE(list.Add("walk", kScreen, false));   // letter case differs
    EXPECT_TRUE(list.Add("Walk ", kScreen, false));  // trailing blank
    // With the explicit length of 6 the string keeps the embedded NUL and the "x", so it differs
    // from "Walk".
    EXPECT_TRUE(list.Add(std::string("Walk\0x", 6), kScreen, false));  // whole length counts
    EXPECT_TRUE(list.Add("歩く", kScreen, false));
    EXPECT_TRUE(list.Exists("歩く"));
    EXPECT_FALSE(list.Exists("Wal"));
    EXPECT_TRUE(AnimationNameEquals("Walk", *walk));
    EXPECT_FALSE(AnimationNameEquals("Walk ", *walk));
    EXPECT_EQ(list.Count(), 5);
}

// AddWithId keeps the given id exactly and FindById finds it. An id with no animation gives null.
TEST(AnimationList, AddWithIdRestoresTheId) {
    CAnimations list;
    ASSERT_TRUE(list.AddWithId("old", kScreen, true, 123456));
    EXPECT_EQ(list.current->id, 123456u);
    EXPECT_TRUE(list.current->scene);
    EXPECT_EQ(list.FindById(123456), list.current);
    EXPECT_EQ(list.FindById(123457), nullptr);
    ASSERT_TRUE(list.Add("new", kScreen, false));
    // Any later Add receives an id greater than the restored one, so new ids cannot collide with
    // loaded ones.
    EXPECT_GT(list.current->id, 123456u);  // the counter moved past the restored id
}

// Out-of-range positions fail Select, return null from At and keep the current animation. IndexOf
// gives -1 for an animation outside the list and for null. ListNames appends (name, position)
// pairs after whatever the list already held.
TEST(AnimationList, SelectAtIndexOfAndListNames) {
    CAnimations list;
    for (const char* n : {"a", "b", "c"}) list.Add(n, kScreen, false);
    EXPECT_EQ(list.current, list.At(2));
    for (int position : {-1, 3, 100}) {
        EXPECT_FALSE(list.Select(position));
        EXPECT_EQ(list.At(position), nullptr);
        EXPECT_EQ(list.current, list.At(2));
    }
    EXPECT_TRUE(list.Select(0));
    EXPECT_EQ(list.current, list.At(0));
    EXPECT_EQ(list.IndexOf(list.At(1)), 1);
    CSpriteAnimation stranger("x", kScreen, false);
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);

    std::list<std::pair<std::string, std::int32_t>> names{{"kept", 9}};
    list.ListNames(names);
    const std::list<std::pair<std::string, std::int32_t>> expected{{"kept", 9}, {"a", 0}, {"b", 1}, {"c", 2}};
    EXPECT_EQ(names, expected);
}

// When the current animation is removed, the first one left becomes current. When another is
// removed, the current one stays. Removing the only animation leaves no current one.
TEST(AnimationList, RemoveRePicksTheCurrentAnimation) {
    struct Case {
        int count;
        int current;
        int removed;
        const char* left;
        const char* currentAfter;  // "" for null
    };
    const Case cases[] = {
        {3, 0, 0, "b,c", "b"},  // the current first one goes: the former second takes over
        {3, 1, 1, "a,c", "a"},  // the current one goes: the first left
        {3, 2, 2, "a,b", "a"},
        {3, 2, 0, "b,c", "c"},  // another one goes: current stays
        {3, 0, 2, "a,b", "a"},
        {1, 0, 0, "", ""},      // the only one goes: no current
    };
    for (const Case& c : cases) {
        CAnimations list;
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < c.count; ++i) list.Add(names[i], kScreen, false);
        list.Select(c.current);
        list.Remove(list.At(c.removed));
        EXPECT_EQ(Names(list), c.left);
        EXPECT_EQ(list.current ? list.current->animation_name : "", c.currentAfter)
            << c.current << " " << c.removed;
    }

    CAnimations list;
    list.Add("a", kScreen, false);
    CSpriteAnimation stranger("x", kScreen, false);
    list.Remove(&stranger);  // not in the list: nothing happens, nothing is deleted
    // A null pointer is ignored like any non-member.
    list.Remove(nullptr);
    EXPECT_EQ(Names(list), "a");
    EXPECT_EQ(stranger.animation_name, "x");
}

// After Clear the default numbering starts over at Animation0, because only names in the list
// count.
TEST(AnimationList, ClearEmptiesAndForgetsTheCurrent) {
    CAnimations list;
    list.AddDefault(kScreen);
    list.AddDefault(kScreen);
    EXPECT_EQ(Names(list), "Animation0,Animation1");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.current, nullptr);
    ASSERT_TRUE(list.AddDefault(kScreen));
    EXPECT_EQ(list.current->animation_name, "Animation0");
}

}  // namespace
