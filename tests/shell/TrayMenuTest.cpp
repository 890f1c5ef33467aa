/*
 * Exercises the tray menu in both directions: the list that buildTrayMenu lays out for a set of
 * picks, and what menuChoice makes of an item's id. The expected menus are assembled here from
 * head, an optional block of picks and tail, then compared as whole lists, so a wrong order,
 * label, shortcut or id fails a case. The id cases compare complete MenuChoice values, including
 * ids that stand for no choice. The last test joins the two halves by sending pick ids through the
 * menu and back.
 */
#include "shell/TrayMenu.h"

#include <gtest/gtest.h>

namespace hourglen {
namespace {

using K = TrayMenuItem::Kind;

// Counts from 1, so picks(2) has the ids "p1|t1" and "p2|t2", and picks(0) is empty.
std::vector<TrayPick> picks(int n) {
    std::vector<TrayPick> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({"p" + std::to_string(i) + "|t" + std::to_string(i), "Pick " + std::to_string(i)});
    return out;
}

std::vector<TrayMenuItem> head() {
    return {{K::Action, "open", "Open Hourglen", ""}, {K::Separator, "", "", ""}};
}

std::vector<TrayMenuItem> tail(bool offerUpdates) {
    std::vector<TrayMenuItem> items = {{K::Action, "toggle", "Start / pause timer", "Ctrl+Alt+T"},
                                       {K::Action, "stop", "Stop timer", ""},
                                       {K::Separator, "", "", ""},
                                       {K::Action, "compact", "Compact window", ""}};
    if (offerUpdates)
        items.push_back({K::Action, "check-updates", "Check for Updates\u2026", ""});
    items.push_back({K::Action, "quit", "Quit", "Ctrl+Q"});
    return items;
}

// Takes the number of picks expected to appear, not the number passed in. With 8 shown and updates
// offered it gives 2 + 1 + 8 + 1 + 6 = 18 items; with none shown, 2 + 6 = 8.
std::vector<TrayMenuItem> menuWithPicks(int shown, bool offerUpdates = true) {
    auto items = head();
    // The heading and the closing separator come and go together with the picks; otherwise an
    // empty menu would have two separators in a row.
    if (shown > 0) {
        items.push_back({K::Heading, "switch-heading", "Switch to", ""});
        for (const auto& p : picks(shown))
            items.push_back({K::Action, "pick:" + p.id, p.label, ""});
        items.push_back({K::Separator, "", "", ""});
    }
    for (auto& item : tail(offerUpdates))
        items.push_back(item);
    return items;
}

// The two counts differ where the menu cuts the list: of 10 picks given, the first 8 are shown.
struct MenuCase {
    int given;
    int shown;
    bool offerUpdates = true; ///< false: a build with no update server or key
};

class BuildTrayMenuTest : public testing::TestWithParam<MenuCase> {};

TEST_P(BuildTrayMenuTest, listsTheItemsInOrder) {
    EXPECT_EQ(buildTrayMenu(picks(GetParam().given), GetParam().offerUpdates),
              menuWithPicks(GetParam().shown, GetParam().offerUpdates));
}

INSTANTIATE_TEST_SUITE_P(Picks, BuildTrayMenuTest,
                         testing::Values(MenuCase{0, 0}, MenuCase{3, 3}, MenuCase{8, 8}, MenuCase{10, 8},
                                         MenuCase{0, 0, false}, MenuCase{3, 3, false}),
                         [](const auto& info) {
                             // GoogleTest needs unique names, so the suffix tells {0, 0} from {0,
                             // 0, false}.
                             return "given" + std::to_string(info.param.given) +
                                    (info.param.offerUpdates ? "" : "WithoutUpdates");
                         });

// Written out by hand, without head and tail, so a mistake in those helpers can't hide here.
// Leaving out the second argument also shows that updates are offered by default.
TEST(TrayMenuTest, withNoPicksTheMenuHasNoHeadingOrSeparatorOfItsOwn) {
    std::vector<std::string> labels;
    for (const auto& item : buildTrayMenu({}))
        labels.push_back(item.kind == K::Separator ? "--" : item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Open Hourglen", "--", "Start / pause timer", "Stop timer",
                                                "--", "Compact window", "Check for Updates\u2026", "Quit"}));
}

TEST(TrayMenuTest, onlyActionsAreEnabled) {
    for (const auto& item : buildTrayMenu(picks(2)))
        EXPECT_EQ(item.enabled(), item.kind == K::Action) << item.id;
}

// An empty choice, {}, is what an id with no meaning must give.
struct ChoiceCase {
    const char* id;
    MenuChoice choice;
};

class MenuChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(MenuChoiceTest, tellsWhatTheShellDoes) {
    EXPECT_EQ(menuChoice(GetParam().id), GetParam().choice);
}

using C = MenuChoice::Kind;
using T = TrayCommand;
// Ids match by exact case, so "Toggle" and "Pick:x" give the empty choice. One leading "pick:" is
// removed and the rest is kept untouched: "pick:pick:x" yields "pick:x", and a bare "pick:" is
// still a Pick with an empty id. Open and Quit carry T::Toggle in the command slot, which the
// comparison includes.
INSTANTIATE_TEST_SUITE_P(
    Ids, MenuChoiceTest,
    testing::Values(ChoiceCase{"open", {C::Open, true, T::Toggle, ""}},
                    ChoiceCase{"toggle", {C::Command, true, T::Toggle, ""}},
                    ChoiceCase{"stop", {C::Command, true, T::Stop, ""}},
                    ChoiceCase{"compact", {C::Command, true, T::Compact, ""}},
                    ChoiceCase{"check-updates", {C::Command, true, T::CheckForUpdates, ""}},
                    ChoiceCase{"pick:proj_1|task_2", {C::Command, false, T::Pick, "proj_1|task_2"}},
                    ChoiceCase{"pick:a:b|c:d", {C::Command, false, T::Pick, "a:b|c:d"}},
                    ChoiceCase{"pick:pick:x", {C::Command, false, T::Pick, "pick:x"}},
                    ChoiceCase{"pick:proj_1|", {C::Command, false, T::Pick, "proj_1|"}},
                    ChoiceCase{"pick:", {C::Command, false, T::Pick, ""}},
                    ChoiceCase{"quit", {C::Quit, false, T::Toggle, ""}}, ChoiceCase{"switch-heading", {}},
                    ChoiceCase{"Toggle", {}}, ChoiceCase{"Pick:x", {}}, ChoiceCase{"", {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The ids contain the separators ":" and "|" themselves, to show that neither is split or trimmed
// on the way.
TEST(TrayMenuTest, aPickChosenFromTheMenuComesBackExactly) {
    for (const std::string id : {"p|t", "p:1|t:2", "|", ":", "proj_lxk2|"}) {
        auto items = buildTrayMenu({{id, "Label"}});
        // Index 3 is the first pick, after the open item, a separator and the heading.
        auto choice = menuChoice(items.at(3).id);
        EXPECT_EQ(choice.pickId, id);
    }
}

} // namespace
} // namespace hourglen
