/*
 * Tests grouping and selecting commands, deleting a selection after a question, and the texts of
 * the group action. A command carries a list of group IDs: grouping appends one and ungrouping
 * takes off the last. Selecting a member brings its group along unless the host is in single mode.
 * Most steps act on the selection and groups the step before left behind, so their order matters.
 * Undo steps and texts are read back from the fake host.
 */
#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "foundation/UserDialogs.h"

using namespace cmdtest;

namespace {

class CommandGroupsTest : public ::testing::Test, public TStoreFixture {
 protected:
  CommandGroupsTest() { host.control = &timeline; }

  // Selects exactly these commands (each with its group).
  void SelectOnly(std::initializer_list<TCustomCommand*> commands) {
    // Add mode is on during the loop so that each command joins those selected before it, and it
    // is switched off again for the code that follows.
    store->SetAddToSelection(false);
    store->DeselectAll();
    store->SetAddToSelection(true);
    for (TCustomCommand* c : commands) c->SetSelected(true);
    store->SetAddToSelection(false);
  }

  TFakeTimeline timeline;
};

TEST_F(CommandGroupsTest, GroupsNestSelectTogetherAndReuseFreeIDs) {
  TTestCommand* a = Add(0, Sec(1), Sec(1));
  TTestCommand* b = Add(1, Sec(1), Sec(1));
  TTestCommand* c = Add(2, Sec(1), Sec(1));

  SelectOnly({a, b});
  store->GroupSelected(true, "");
  EXPECT_EQ(a->GroupIDs(), std::vector<int32_t>{1});
  EXPECT_EQ(b->GroupIDs(), std::vector<int32_t>{1});
  EXPECT_EQ(host.undoSteps, (std::vector<std::string>{"Grouped selected commands|before|0|1",
                                                      "Grouped selected commands|after|0|1"}));

  SelectOnly({a, c});  // selecting a brings b along
  EXPECT_EQ(store->SelectedCount(), 3);
  // All three selected commands get the new ID, so b now holds 1 and 2 as well, although only a
  // and c were named.
  store->GroupSelected(false, "");
  EXPECT_EQ(a->GroupIDs(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(c->GroupIDs(), std::vector<int32_t>{2});

  SelectOnly({c});
  EXPECT_EQ(store->SelectedCount(), 3) << "the innermost group is selected as one";
  EXPECT_TRUE(store->IsSelectionOneGroup());
  store->GroupSelected(false, "");
  EXPECT_EQ(a->GroupIDs(), (std::vector<int32_t>{1, 2})) << "a selection that is one group is not grouped again";

  store->UngroupSelected();
  EXPECT_EQ(a->GroupIDs(), std::vector<int32_t>{1});
  EXPECT_EQ(b->GroupIDs(), std::vector<int32_t>{1});
  EXPECT_TRUE(c->GroupIDs().empty());

  // Group 1 still joins a and b, so selecting a alone is enough to clear the last ID of both.
  SelectOnly({a});
  store->UngroupSelected();
  EXPECT_TRUE(b->GroupIDs().empty());
  SelectOnly({b, c});
  store->GroupSelected(false, "");
  EXPECT_EQ(c->GroupIDs(), std::vector<int32_t>{1}) << "a group ID no longer used is used again";

  // b and c share group 1 at this point, so without single mode the count would be 2.
  host.singleMode = true;
  SelectOnly({b});
  EXPECT_EQ(store->SelectedCount(), 1) << "single mode selects the command alone";
}

TEST_F(CommandGroupsTest, AGroupLeftWithOneMemberDissolvesIntoItsOuterGroup) {
  TTestCommand* a = Add(0, 0, 0);
  TTestCommand* b = Add(1, 0, 0);
  TTestCommand* c = Add(2, 0, 0);
  TTestCommand* d = Add(3, 0, 0);
  {
    // After the first call a group has a single member and would count as dissolved. Holding the
    // store for all the calls keeps that from happening before the groups are complete.
    TCommandStoreAccess edit(store.get(), true);
    for (TTestCommand* x : {a, b, c, d}) x->AddCommandGroupID(1);
    for (TTestCommand* x : {a, b}) x->AddCommandGroupID(2);  // a subgroup inside group 1
  }
  a->Delete();
  EXPECT_EQ(b->GroupIDs(), std::vector<int32_t>{1}) << "group 2 dissolved, b falls back to group 1";
  EXPECT_EQ(c->GroupIDs(), std::vector<int32_t>{1});
  c->Delete();
  EXPECT_EQ(b->GroupIDs(), std::vector<int32_t>{1}) << "group 1 still holds b and d";
  d->Delete();
  EXPECT_TRUE(b->GroupIDs().empty()) << "and dissolves with its last partner";
}

TEST_F(CommandGroupsTest, SelectionRules) {
  TTestCommand* at10 = Add(0, Sec(10), Sec(1));
  TTestCommand* at15 = Add(0, Sec(15), Sec(1));
  TTestCommand* at20 = Add(0, Sec(20), Sec(1));
  Add(0, Sec(25), Sec(1));
  // Only starts count, and the range excludes its own start but includes its end. The command at
  // 20 s is selected although it runs on to 21 s.
  store->SelectTimeRange(Sec(10), Sec(20));
  EXPECT_EQ(store->SelectedCount(), 2);
  EXPECT_FALSE(at10->IsSelected()) << "starting at the range's start is outside";
  EXPECT_TRUE(at15->IsSelected());
  EXPECT_TRUE(at20->IsSelected());
  EXPECT_EQ(store->GetSelectionStart(MaxShowTime), Sec(15));
  EXPECT_EQ(store->GetSelectionEnd(0), Sec(21));

  // The selection survives a rebuild by position.
  std::vector<int32_t> indexes;
  store->GetSelectedIndexList(indexes);
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2}));
  store->DeselectAll();
  store->RebuildIndexes(true, false);
  // The list holds four commands with indexes 0 to 3, so 99 and -1 must be passed over, and the
  // order of the entries does not matter.
  store->SelectByIndexList({2, 1, 99, -1});
  EXPECT_TRUE(at15->IsSelected() && at20->IsSelected());
  EXPECT_EQ(store->SelectedCount(), 2);

  // Deselecting one command commits its snapped times; deselecting all does not.
  TSnapCommand* one = Add<TSnapCommand>(0, Ms(125) - 1, 0);
  TSnapCommand* all = Add<TSnapCommand>(1, Ms(125) - 1, 0);
  SelectOnly({one});
  one->SetSelected(false);
  EXPECT_EQ(one->RequestedStart(), Ms(100));
  SelectOnly({all});
  store->DeselectAll();
  EXPECT_EQ(all->RequestedStart(), Ms(125) - 1);
  EXPECT_EQ(store->GetHighlightedCommand(), nullptr);

  timeline.selectedTracks = {{&SnapTrackClass(), 1}};
  store->SelectAllOnTracks(nullptr);
  EXPECT_EQ(store->SelectedCount(), 1) << "only the selected track";
  EXPECT_TRUE(all->IsSelected());
}

// Stands in for the user: it records each question and returns a preset answer without waiting.
// The access pointer must be set before the first question, because it is used at once.
class TAnsweringDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOut,
                            uint32_t flags) override {
    asked.push_back(caption + "|" + text + "|" + std::to_string(timeOut) + "|" + std::to_string(flags));
    // Asked from inside the box, this shows whether the caller still holds the store exclusively.
    storeHeldWhileAsking = access->ExclusiveActive();
    return answer;
  }
  int ExecuteDialogWithTimeOut(const std::string&, const std::string&, uint32_t, bool, bool) override {
    return IDCANCEL;
  }
  TSyncThreadAccessManager* access = nullptr;
  int answer = IDTIMEOUT;
  // Starts as true, so that the check for false can only pass if a box was really opened.
  bool storeHeldWhileAsking = true;
  std::vector<std::string> asked;
};

TEST_F(CommandGroupsTest, DeleteSelectedAsksFirstAndDeletesOnlyWhenConfirmed) {
  TAnsweringDialogs dialogs;
  dialogs.access = &access;
  // The previous handler is kept and put back at the end, since dialogs lives only as long as this
  // test.
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  TTestCommand* a = Add(0, 0, Sec(1));
  TTestCommand* b = Add(1, 0, Sec(1));
  const int count = store->CommandCount();

  SelectOnly({a, b});
  timeline.editMode = 0;
  store->DeleteSelected(true, true);
  EXPECT_TRUE(dialogs.asked.empty()) << "the locked mode does not even ask";

  timeline.editMode = 1;
  // The preset answer is still IDTIMEOUT, which must count as a no: the commands stay and no undo
  // step is recorded.
  store->DeleteSelected(true, true);  // the box times out
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0], "Are you sure?|All selected commands will be removed!|20000|49");
  EXPECT_FALSE(dialogs.storeHeldWhileAsking) << "the show goes on while the box waits";
  EXPECT_EQ(store->CommandCount(), count);
  EXPECT_TRUE(host.undoSteps.empty());

  dialogs.answer = IDOK;
  store->DeleteSelected(true, true);
  EXPECT_EQ(store->CommandCount(), count - 2);
  EXPECT_EQ(store->SelectedCount(), 0);
  EXPECT_EQ(host.undoSteps, (std::vector<std::string>{"Delete all selected commands|before|0|1",
                                                      "Delete all selected commands|after|1|1"}));
  SetUserDialogs(previous);
}

TEST_F(CommandGroupsTest, TheGroupActionNamesTheSelection) {
  TTestCommand* a = Add(0, 0, 0);
  TTestCommand* b = Add(1, 0, 0);
  TTestCommand* c = Add(2, 0, 0);
  const std::string notEnough = " Not enough commands selected to build a group...";
  const std::string build = " Click to build a group of selected commands [G]";
  const std::string ungroup = " Click to ungroup selected group [G]";
  struct TStep {
    std::vector<TCustomCommand*> select;
    bool groupBefore;  // group the previous step's selection first
    std::string text;
    std::string hint;
  };
  // The steps build on each other. The fourth first groups a and b from the third, so choosing a
  // and c selects three commands. The fifth groups those three, so c alone selects them all as one
  // group.
  const TStep steps[] = {
      {{}, false, " nothing selected...", notEnough},
      {{a}, false, "1 commands selected", notEnough},
      {{a, b}, false, "2 commands selected", build},
      {{a, c}, true, "3 commands selected\r\n (Groups inside)", build},  // a brings b along
      {{c}, true, "Group of 3 commands selected\r\n (Sub-Groups inside)", ungroup},
  };
  for (const TStep& step : steps) {
    if (step.groupBefore) store->GroupSelected(false, "");
    // An initializer_list cannot be made from the step's vector, so this call only clears the
    // selection and the loop below does the selecting.
    SelectOnly(std::initializer_list<TCustomCommand*>{});
    store->SetAddToSelection(true);
    for (TCustomCommand* x : step.select) x->SetSelected(true);
    store->SetAddToSelection(false);
    store->UpdateGroupActionHint();
    std::string caption = step.text;
    // The caption is a single line, so the break becomes a blank. With the blank that already
    // follows it, two stand before the bracket.
    if (const size_t br = caption.find("\r\n"); br != std::string::npos) caption.replace(br, 2, " ");
    EXPECT_EQ(host.caption, caption);
    EXPECT_EQ(host.hint, step.text + "\r\n" + step.hint);
  }
}

}  // namespace
