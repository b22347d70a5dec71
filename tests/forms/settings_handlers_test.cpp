/*
 * Tests MainForm's settings handlers against a FormWorld, covering the folder choosers, the
 * interval box, the export mode, the autostart box, the loading guard, the message-box kinds and
 * login validation. Each test sets state on the fake screen's controls, calls a handler, then
 * checks what the fakes recorded: the boxes shown, the calls to the companion on the fake OS, the
 * app's cfg, the registry and the log. Handlers that send a request are followed by
 * Cycle().WaitForRequest(), so their results have arrived before anything is checked.
 */
#include "form_fixture.h"

namespace orvana::test {
namespace {

using C = ControlId;

class SettingsHandlersTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture object, so every test starts from a freshly loaded world.
  FormWorld w;
  MainForm* form = nullptr;
  // The form belongs to w; this pointer stays valid for the whole test.
  void SetUp() override { form = &w.Load(); }
};

TEST_F(SettingsHandlersTest, CancelledChooserWithEmptyBoxAsksForAPath) {
  // An empty box together with a cancelled chooser leaves no path at all, so the user is asked for
  // one and the companion is never called.
  w.screen[C::RecordsFolderBox].text = "";
  w.screen.nextFolder = "";
  form->ChooseRecordsFolder();
  EXPECT_EQ(w.screen.browseTitles, std::vector<std::string>{"Bitte einen Ordner auswählen"});
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"Bitte Pfad eingeben"});
  EXPECT_TRUE(w.os.companionCalls.empty());
}

TEST_F(SettingsHandlersTest, ChosenFolderIsAppliedThroughTheCompanion) {
  const std::string folder = w.env.MakeDir("chosen").string();
  w.screen.nextFolder = folder;
  form->ChooseRecordsFolder();
  EXPECT_EQ(w.Text(C::RecordsFolderBox), folder);
  // The companion gets one semicolon-separated command: the action, the registry key, the value
  // name, then the folder.
  EXPECT_EQ(w.os.companionCalls,
            std::vector<std::string>{"recordsfolder;Software\\Norvadex\\Kuvo\\FileSystem;RecordsFolder;" + folder});
  // The folder in force again: nothing more happens.
  form->ChooseRecordsFolder();
  // The second call picks the same folder, so the call count stays at one.
  EXPECT_EQ(w.os.companionCalls.size(), 1u);
}

TEST_F(SettingsHandlersTest, TypedFolderAppliesWhenTheChooserIsCancelled) {
  const std::string typed = w.env.MakeDir("typed").string();
  w.screen[C::LinkFolderBox].text = typed;
  // An empty nextFolder stands for a cancelled chooser, so the path typed into the box is used
  // instead.
  w.screen.nextFolder = "";
  form->ChooseLinkFolder();
  EXPECT_EQ(w.app.cfg.linkFolder, typed);
  EXPECT_TRUE(w.LogHas(" Apply IniFolder (changed manually), writing HalvetLnk\\LinkFolder: " + typed));
}

TEST_F(SettingsHandlersTest, MissingLinkFolderShowsTheCheckMessage) {
  const std::string missing = (w.env.Root() / "gone").string();
  w.screen[C::LinkFolderBox].text = missing;
  w.screen.nextFolder = "";
  form->ChooseLinkFolder();
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"Ordner: " + missing + " nicht gefunden!"});
  // The missing folder is reported, and the link folder keeps the fixture's w.link.
  EXPECT_EQ(w.app.cfg.linkFolder, w.link.string());
}

// The timed refresh puts the settings' paths into the boxes, but not into one
// the user is typing in: with the focus there, or text typed and not yet
// applied. "Change Path" with the chooser cancelled then applies the typed
// path, not the old one.
TEST_F(SettingsHandlersTest, RefreshLeavesABoxBeingEditedAlone) {
  const std::string registered = w.env.MakeDir("registered").string();
  const std::string typed = w.env.MakeDir("typed-link").string();
  RegWriteValue(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", registered);
  // The countdown is set to one second so that a single Tick starts the timed request; waiting
  // lets the refresh finish before the boxes are read.
  auto refresh = [&] {
    form->Cycle().SetCountdownSeconds(1);
    form->Tick();
    form->Cycle().WaitForRequest();
  };
  struct Case {
    const char* name;
    bool focused, modified;
  };
  // All three cases reuse the same box and rewrite its text, focus and modified flag every time,
  // so no case carries over state from the one before.
  for (const Case& c : {Case{"typing", true, true}, Case{"typed, focus gone", false, true},
                        Case{"only focused", true, false}}) {
    SCOPED_TRACE(c.name);
    FakeControl& box = w.screen[C::LinkFolderBox];
    box.text = typed;
    box.focused = c.focused;
    box.modified = c.modified;
    refresh();
    EXPECT_EQ(w.Text(C::LinkFolderBox), typed);
  }
  // Another box, untouched, follows the settings.
  EXPECT_EQ(w.Text(C::RecordsFolderBox), w.app.cfg.recordsFolder);

  // The state is now typed but not focused, so cancelling the chooser should apply the typed path
  // without asking.
  w.screen[C::LinkFolderBox].focused = false;
  w.screen[C::LinkFolderBox].modified = true;
  w.screen.nextFolder = "";
  form->ChooseLinkFolder();
  // gtest evaluates the streamed front() only when the expectation fails, which is exactly when
  // boxes is not empty.
  EXPECT_TRUE(w.screen.boxes.empty()) << w.screen.boxes.front();
  EXPECT_EQ(w.app.cfg.linkFolder, typed);
  // Applied, the box follows the settings again.
  EXPECT_FALSE(w.screen[C::LinkFolderBox].modified);
  // The registry is written again because the modified flag is now clear: the next refresh should
  // put the registered path back into the box.
  RegWriteValue(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "LinkFolder", registered);
  refresh();
  EXPECT_EQ(w.Text(C::LinkFolderBox), registered);
}

TEST_F(SettingsHandlersTest, ChoosingIntervalsByMouseAndKeyboard) {
  // Entry 0 turns timed requests off: cfg and the stored setting both become 0, and the countdown
  // label reports it as inactive.
  w.screen[C::IntervalBox].selection = 0;
  form->OnIntervalChosen();
  EXPECT_EQ(w.app.cfg.automaticRequests, 0);
  EXPECT_EQ(GetSetting(w.app, "request_timer_time", ""), "0");
  form->Tick();
  form->Cycle().WaitForRequest();
  EXPECT_EQ(w.Text(C::CountdownLabel), "inactive, due to app settings.");

  // Entry 1 means 10 seconds; applying it also restarts the countdown at 10.
  w.screen[C::IntervalBox].selection = 1;
  form->OnIntervalTyped();
  EXPECT_EQ(w.app.cfg.requestIntervalSeconds, 10);
  EXPECT_EQ(w.app.cfg.automaticRequests, 1);
  EXPECT_EQ(form->Cycle().CountdownSeconds(), 10);
  EXPECT_TRUE(w.LogHas(" Request Timer changed manually to: 10"));

  // No entry selected: nothing to apply.
  w.screen[C::IntervalBox].selection = -1;
  form->OnIntervalChosen();
  EXPECT_EQ(w.app.cfg.requestIntervalSeconds, 10);
}

// Tabbing into the box, a key that moves nothing, or the entry in force
// picked again: no log line, and the countdown runs on.
TEST_F(SettingsHandlersTest, IntervalAppliesOnlyWhenTheEntryChanges) {
  const int shown = w.screen[C::IntervalBox].selection;
  ASSERT_GE(shown, 0);
  form->Cycle().SetCountdownSeconds(7);
  // With the entry already in force, neither handler may log anything or reset the countdown from
  // 7.
  form->OnIntervalTyped();  // the key-up of the Tab that brought the focus
  form->OnIntervalChosen();
  EXPECT_FALSE(w.LogHas("changed manually"));
  EXPECT_EQ(form->Cycle().CountdownSeconds(), 7);

  struct Step {
    int selection;
    bool typed;
    std::size_t lines;  // " Request Timer changed manually" lines so far
  };
  // Trace of the expected counts: moving to 1 logs a line (1); 1 again, typed or chosen, adds
  // nothing; 2 chosen adds one (2); 2 typed adds nothing; 1 typed adds one (3); going back to the
  // entry first shown adds one (4).
  const Step steps[] = {{1, true, 1}, {1, true, 1}, {1, false, 1}, {2, false, 2}, {2, true, 2}, {1, true, 3}, {shown, false, 4}};
  for (const Step& s : steps) {
    w.screen[C::IntervalBox].selection = s.selection;
    s.typed ? form->OnIntervalTyped() : form->OnIntervalChosen();
    const std::string log = w.Log();
    std::size_t lines = 0;
    // Each search restarts one character past the last match, so every occurrence is counted
    // exactly once.
    for (auto at = log.find(" Request Timer changed manually to: "); at != std::string::npos;
         at = log.find(" Request Timer changed manually to: ", at + 1))
      ++lines;
    EXPECT_EQ(lines, s.lines) << "selection " << s.selection;
  }
}

TEST_F(SettingsHandlersTest, ExportModeZeroWritesBothSwitchesAsZero) {
  // PdfOnly writes both registry switches, Enabled and EnabledIni, as 0.
  form->OnExportModeChosen(ExportMode::PdfOnly);
  EXPECT_EQ(RegReadNumber(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "Enabled"), 0);
  EXPECT_EQ(RegReadNumber(w.app, RegRoot::CurrentUser, kKeyHalvetLnk, "EnabledIni"), 0);
  EXPECT_EQ(w.app.cfg.exportMode, ExportMode::PdfOnly);
  // A value outside the buttons leaves the export mode unchanged.
  form->OnExportModeChosen(static_cast<ExportMode>(4));  // no such button
  EXPECT_EQ(w.app.cfg.exportMode, ExportMode::PdfOnly);
}

TEST_F(SettingsHandlersTest, AutostartBoxStartsTheCompanionBothWays) {
  ASSERT_FALSE(w.screen[C::AutostartBox].checked);
  w.screen[C::AutostartBox].checked = true;
  // Checking and then unchecking the box should produce two companion calls, one with 1 and one
  // with 0, both naming the same executable.
  form->OnAutostartToggled();
  w.screen[C::AutostartBox].checked = false;
  form->OnAutostartToggled();
  const std::string exe = w.os.ProgramFolder() + "/OrvanaIF";
  EXPECT_EQ(w.os.companionCalls,
            (std::vector<std::string>{"autostart;1;OrvanaIF;" + exe, "autostart;0;OrvanaIF;" + exe}));
}

TEST_F(SettingsHandlersTest, HandlersDoNothingWhileTheFormLoads) {
  // While loading is set, every handler below must return without acting; the checks run only
  // after the flag is cleared again.
  form->loading = true;
  w.screen[C::AutostartBox].checked = true;
  form->OnAutostartToggled();
  form->OnExportModeChosen(ExportMode::PdfOnly);
  w.screen[C::IntervalBox].selection = 0;
  form->OnIntervalChosen();
  w.screen.SetScrollValue(C::PageScrollBar, 1);
  w.screen[C::PageLabel].text = "untouched";
  form->OnPageScrolled();
  form->loading = false;
  EXPECT_TRUE(w.os.companionCalls.empty());
  EXPECT_FALSE(w.LogHas("changed manually"));
  EXPECT_EQ(w.Text(C::PageLabel), "untouched");
}

// Failures carry the error icon and confirmations the information icon; the
// boxes of the user's own actions are the user's (only a timed request's
// are shown without taking the focus).
TEST_F(SettingsHandlersTest, MessageBoxesCarryTheirKindAndWhoRaisedThem) {
  using K = MessageKind;
  using S = BoxSource;
  struct Case {
    const char* name;
    std::function<void()> act;
    std::pair<K, S> expected;
  };
  // Each case clears boxKinds first, and every box it raises must carry the expected pair of kind
  // and source.
  const Case cases[] = {
      {"validated", [&] { w.screen[C::UserNameBox].text = w.screen[C::PasswordBox].text = "demo";
                          form->ValidateLogin(); form->Cycle().WaitForRequest(); }, {K::Information, S::User}},
      {"refused login", [&] { w.screen[C::PasswordBox].text = "wrong";
                              form->ValidateLogin(); form->Cycle().WaitForRequest(); }, {K::Error, S::User}},
      {"no path", [&] { w.screen[C::RecordsFolderBox].text = ""; w.screen.nextFolder = "";
                        form->ChooseRecordsFolder(); }, {K::Error, S::User}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.screen.boxKinds.clear();
    c.act();
    ASSERT_FALSE(w.screen.boxKinds.empty());
    for (const auto& kind : w.screen.boxKinds) EXPECT_EQ(kind, c.expected);
  }
  // A timed request at the end checks that no automatic run is still going after the user's
  // actions.
  form->Cycle().SetCountdownSeconds(1);
  form->Tick();
  form->Cycle().WaitForRequest();
  EXPECT_FALSE(form->Cycle().AutomaticRunning());
}

TEST_F(SettingsHandlersTest, ValidateWithState200) {
  w.screen[C::UserNameBox].text = "demo";
  w.screen[C::PasswordBox].text = "demo";
  bool timerStoppedDuringBox = false;
  // The callback fires while the box is showing and records whether the form's timer was stopped
  // at that moment.
  w.screen.onMessageBox = [&](const std::string&) { timerStoppedDuringBox = !w.screen.timerActive; };
  form->ValidateLogin();
  form->Cycle().WaitForRequest();
  EXPECT_EQ(w.screen.boxes, std::vector<std::string>{"200, OK"});
  EXPECT_TRUE(timerStoppedDuringBox);
  EXPECT_TRUE(w.screen.timerActive);
  // The clock is pinned, so the status line is fully predictable, and success keeps the normal
  // tone.
  EXPECT_EQ(w.Text(C::StatusLabel), "2021-03-10 12:00:00: 200, OK User validation successful");
  EXPECT_EQ(w.screen[C::StatusLabel].tone, TextTone::Normal);
}

TEST_F(SettingsHandlersTest, ValidateWithState1AndWithNoService) {
  // A body with state 1 counts as a failure: it is shown raw in the box and appended to the status
  // line in the failure tone.
  const std::string body = R"({"result":{"state":1,"msg":"ok"}})";
  w.server.SetRawAnswer(standin::Route::Ticker, body);
  form->ValidateLogin();
  form->Cycle().WaitForRequest();
  EXPECT_EQ(w.screen.boxes.back(), body);
  EXPECT_EQ(w.Text(C::StatusLabel), "2021-03-10 12:00:00:  User validation failure " + body);
  EXPECT_EQ(w.screen[C::StatusLabel].tone, TextTone::Failure);

  // With the server stopped, the second box has to carry some error text, and the status line
  // repeats that same text.
  w.server.Stop();
  form->ValidateLogin();
  form->Cycle().WaitForRequest();
  ASSERT_EQ(w.screen.boxes.size(), 2u);
  EXPECT_FALSE(w.screen.boxes.back().empty());
  EXPECT_EQ(w.Text(C::StatusLabel), "2021-03-10 12:00:00:  User validation failure " + w.screen.boxes.back());
}

}  // namespace
}  // namespace orvana::test
