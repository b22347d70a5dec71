// Every window handler catches what goes wrong inside it and logs it under a
// fixed name that support staff search the log for. The names are part of
// the log's format: renaming a handler in the code must never change them.
#include "form_fixture.h"
#include "sync/settings_actions.h"

namespace orvana::test {
namespace {

// One row of the table: a label for the trace, the steps that make a single handler fail, and the
// log line that failure must leave.
struct HandlerCase {
  const char* what;
  std::function<void(FormWorld&)> act;
  const char* expectedLine;
};

// Marks a screen call as throwing from now on. Each case that breaks a call does so after Load,
// except the load case, whose failure has to happen inside Load.
void Break(FormWorld& w, const char* call) { w.screen.broken.insert(call); }

const std::vector<HandlerCase>& Cases() {
  // Built once, on first use. Each case still runs in a new FormWorld, so nothing broken carries
  // over between cases.
  static const std::vector<HandlerCase> cases = {
      {"load", [](FormWorld& w) { Break(w, "HideWindow"); w.Load(); },
       "Failure In Form_Load (hide): injected"},
      {"closing", [](FormWorld& w) { w.Load(); Break(w, "StopTimer"); w.form->CloseFromTray(); },
       "Failure In Form_Unload: injected"},
      {"page scrolled", [](FormWorld& w) { w.Load(); Break(w, "ScrollValue"); w.form->OnPageScrolled(); },
       "Failure In HScroll1_Change: injected"},
      {"page changed", [](FormWorld& w) { w.Load(); Break(w, "SetDateTime"); w.form->OnPageChanged(Page::Advanced); },
       "Failure In SSTab1_Click: injected"},
      {"open recording", [](FormWorld& w) { w.Load(); Break(w, "ShowDialog"); w.form->OpenSelectedRecording(); },
       "Failure In fgView_DblClick: injected"},
      {"timer tick", [](FormWorld& w) { w.Load(); Break(w, "SetText"); w.form->Tick(); w.form->Cycle().WaitForRequest(); },
       "Failure In Timer1_Timer: injected"},
      {"timed request",
       [](FormWorld& w) {
         w.Load();
         Break(w, "SetTextTone");
         // A countdown of 1 makes the next Tick start the timed request, which then fails on
         // SetTextTone. WaitForRequest lets the worker finish before the log is read.
         w.form->Cycle().SetCountdownSeconds(1);
         w.form->Tick();
         w.form->Cycle().WaitForRequest();
       },
       "Failure In RequestAutomatic: injected"},
      {"chosen week", [](FormWorld& w) { w.Load(); Break(w, "GetDateTime"); w.form->RequestChosenWeek(); w.form->Cycle().WaitForRequest(); },
       "Failure In cmdRequest_Click: injected"},
      {"validate", [](FormWorld& w) { w.Load(); Break(w, "SetTextTone"); w.form->ValidateLogin(); w.form->Cycle().WaitForRequest(); },
       "Failure In cmd_validate_Click: injected"},
      {"records folder",
       [](FormWorld& w) {
         w.Load();
         // Nothing on the screen is broken in this case; the failure comes from setting
         // companionFails.
         w.os.companionFails = true;
         w.screen.nextFolder = w.link.string();
         w.form->ChooseRecordsFolder();
       },
       "Failure In ApplyRecordsFolder: injected"},
      {"link folder",
       [](FormWorld& w) {
         w.Load();
         Break(w, "MessageBox");
         // A folder that does not exist under the link folder. Choosing it leads to a message box,
         // and the broken MessageBox makes that step throw.
         w.screen.nextFolder = (w.link / "missing").string();
         w.form->ChooseLinkFolder();
       },
       "Failure In ApplyLinkFolder: injected"},
      {"autostart",
       [](FormWorld& w) {
         w.Load();
         w.os.companionFails = true;
         w.screen[ControlId::AutostartBox].checked = true;
         w.form->OnAutostartToggled();
       },
       "Failure In chk_autostart_Click: injected"},
      {"interval",
       [](FormWorld& w) {
         w.Load();
         // The interval is not a number. The expected line stops after the colon, so the failure's
         // own message is left unchecked.
         ApplyRequestInterval(w.app, "ten");
       },
       "Failure In cb_request_timer_time_Click: "},
      {"dialog button",
       [](FormWorld& w) {
         w.Load();
         Break(w, "ShellOpen");
         w.app.cfg.linkFolder = "/links";
         // The dialog is built here rather than through ShowDialog. Its Open button goes to
         // ShellOpen, which is broken.
         DialogForm dialog(w.app, w.store);
         dialog.Fill("/links/a.ini", "a.lnk", "a.pdf", "", "/links", "/pdf", "1");
         dialog.OpenIniFile();
       },
       "Failure In cmdOpen_Click: injected"},
  };
  return cases;
}

TEST(HandlerFailures, EachIsLoggedUnderItsFixedName) {
  for (const HandlerCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A fresh world per case, so broken calls and log lines from one case never reach the next.
    FormWorld w;
    c.act(w);
    // On a miss the whole log is printed, showing what was written instead of the expected line.
    EXPECT_TRUE(w.LogHas(c.expectedLine)) << w.Log();
  }
}

}  // namespace
}  // namespace orvana::test
