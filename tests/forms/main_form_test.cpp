/*
 * Drives MainForm through FormWorld and the fake screen to check several things: what the form
 * shows and logs at load, how the tray and close box hide or end it, how every close path
 * finishes, and how timed and manual requests update the countdown, status and grid. Most tests
 * call Tick and then WaitForRequest, so the worker's request is finished before anything is
 * checked. The export tests instead hold PDFs in PdfHoldingTransport and pump the window queue by
 * hand, so window handlers and the worker interleave at points the test chooses. The close tests
 * require the closing lines to appear once, with kEnd last in the log.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "form_fixture.h"
#include "support/pdf_holding_transport.h"

namespace orvana::test {
namespace {

using C = ControlId;
// The closing tests require the log to end with this text.
const std::string kEnd = std::string(48, '#') + "end";

TEST(MainFormLoad, CompleteConfigurationStaysHiddenWithItsLogLine) {
  FormWorld w;
  MainForm& form = w.Load();
  // HIDDEN and never VISIBLE: with a complete configuration the window stays out of sight and only
  // the tray icon appears.
  EXPECT_TRUE(w.LogHas("OrvanaIF Starting Gui-Element HIDDEN"));
  EXPECT_FALSE(w.LogHas("VISIBLE"));
  EXPECT_FALSE(w.screen.windowVisible);
  EXPECT_TRUE(w.screen.trayIcon);
  EXPECT_EQ(w.screen.trayTip, "OrvanaIF V1.0.2");
  EXPECT_EQ(w.Text(C::MainWindow), "OrvanaIF V1.0.2");
  EXPECT_EQ(w.Text(C::TrayShowItem), "Show");
  EXPECT_EQ(w.Text(C::TrayCloseItem), "Close");
  EXPECT_FALSE(form.loading);
  // The load's first and last lines come in order, nothing in between fails.
  const std::string log = w.Log();
  // The \r\n stops this search from matching the HIDDEN line, which starts with the same words. A
  // missing first line gives npos, the largest value, so the order check fails; the HIDDEN line's
  // presence is checked above.
  EXPECT_LT(log.find("OrvanaIF Starting Gui-Element\r\n"), log.find("OrvanaIF Starting Gui-Element HIDDEN"));
  EXPECT_FALSE(w.LogHas("Failure In"));
}

// The Settings page says which choice applies, and after each request
// whether this workstation exported.
TEST(MainFormLoad, TheSettingsPageShowsWhetherThisWorkstationExports) {
  FormWorld w;
  w.Load();
  EXPECT_EQ(w.Text(C::ExportingWorkstationLabel), "Export: automatisch");
  // After one request, the label adds whether this workstation exported.
  w.form->Cycle().RequestTicker();
  EXPECT_EQ(w.Text(C::ExportingWorkstationLabel), "Export: automatisch (diese Arbeitsstation exportiert)");

  struct Case {
    ExportingWorkstation mode;
    ExportsHere here;
    const char* text;
  } cases[] = {
      {ExportingWorkstation::Auto, ExportsHere::No, "Export: automatisch (eine andere Arbeitsstation exportiert)"},
      {ExportingWorkstation::Always, ExportsHere::NotYetKnown, "Export: immer (diese Arbeitsstation exportiert)"},
      {ExportingWorkstation::Never, ExportsHere::No, "Export: nie (diese Arbeitsstation zeigt nur an)"},
  };
  // ExportingWorkstationText is checked directly for combinations a single world does not reach.
  // Always with NotYetKnown still reads as exporting here.
  for (const Case& c : cases) EXPECT_EQ(ExportingWorkstationText(c.mode, c.here), c.text);
}

TEST(MainFormLoad, ControlsAreFilledFromTheConfiguration) {
  FormWorld w;
  // Stale state is staged before Load to show that Load resets the tab and clears the status.
  w.screen[C::PageTabs].selection = 2;
  w.screen[C::StatusLabel].text = "old";
  w.Load();
  EXPECT_EQ(w.screen[C::PageTabs].selection, 0);
  EXPECT_EQ(w.Text(C::StatusLabel), "");
  // The configured interval of 60 is the fifth item, so index 4 is selected.
  EXPECT_EQ(w.screen[C::IntervalBox].items, (std::vector<std::string>{"0", "10", "20", "30", "60"}));
  EXPECT_EQ(w.screen[C::IntervalBox].selection, 4);
  EXPECT_EQ(w.Text(C::RecordsFolderBox), w.app.cfg.recordsFolder);
  EXPECT_EQ(w.Text(C::LinkFolderBox), w.link.string());
  // Of the four export-mode options, only the last is checked with this configuration.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.screen[ExportModeOption(kExportModes[i])].checked, i == 3) << i;
  EXPECT_FALSE(w.screen[C::AutostartBox].checked);
  EXPECT_EQ(w.Text(C::UserNameBox), "demo");
  EXPECT_EQ(w.Text(C::PasswordBox), w.app.cfg.password);
  EXPECT_EQ(w.Text(C::LogFileBox), w.app.cfg.dataFolder + "/Log.txt");
  EXPECT_EQ(w.Text(C::PageLabel), "Page 1 of 1");
  EXPECT_TRUE(w.screen.timerActive);
  // The timer fires once a second, and each Tick takes one second off the countdown.
  EXPECT_EQ(w.screen.timerInterval, 1000);
  // Filling the controls wrote nothing back.
  EXPECT_FALSE(w.LogHas("changed manually"));
  EXPECT_TRUE(w.os.companionCalls.empty());
}

TEST(MainFormLoad, AnyEmptyLoginOrFolderMakesTheWindowVisible) {
  // Each pass empties one of password, user name and records folder in a fresh world.
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    FormWorld w;
    if (missing == 0) w.app.cfg.password = "";
    if (missing == 1) w.app.cfg.userName = "";
    if (missing == 2) w.app.cfg.recordsFolder = "";
    w.Load();
    EXPECT_TRUE(w.LogHas("OrvanaIF Starting Gui-Element VISIBLE, due to missing configuration data."));
    EXPECT_FALSE(w.LogHas("OrvanaIF Starting Gui-Element HIDDEN"));
    EXPECT_TRUE(w.screen.windowVisible);
    EXPECT_EQ(w.Text(C::TrayShowItem), "Hide");
    EXPECT_FALSE(w.LogHas("no system tray available"));  // already visible
  }
}

TEST(MainFormLoad, WithoutATrayTheWindowShowsItselfWithALineOfItsOwn) {
  FormWorld w;
  w.screen.trayAvailable = false;
  w.Load();
  // The start is still logged as HIDDEN. The missing tray then shows the window and writes its own
  // line.
  EXPECT_TRUE(w.LogHas("OrvanaIF Starting Gui-Element HIDDEN"));
  EXPECT_TRUE(w.LogHas("OrvanaIF no system tray available, showing the window."));
  EXPECT_TRUE(w.screen.windowVisible);
}

TEST(MainFormLoad, IntervalOutsideTheListSelectsNothingButCountsFromIt) {
  // 45 is not in the list 0, 10, 20, 30, 60, so the box selects -1. The countdown still starts at
  // 45, and one tick shows 44.
  FormWorld w("45");
  MainForm& form = w.Load();
  EXPECT_EQ(w.screen[C::IntervalBox].selection, -1);
  EXPECT_EQ(form.Cycle().CountdownSeconds(), 45);
  form.Tick();
  form.Cycle().WaitForRequest();
  EXPECT_EQ(w.Text(C::CountdownLabel), "44");
}

TEST(MainFormCaption, VersionNumbersLoseLeadingZeros) { EXPECT_EQ(WindowCaption(), "OrvanaIF V1.0.2"); }

TEST(MainFormTray, CloseBoxHidesAndTheMenuFollowsVisibility) {
  FormWorld w;
  MainForm& form = w.Load();
  form.ToggleWindowFromTray();
  EXPECT_TRUE(w.screen.windowVisible);
  EXPECT_EQ(w.Text(C::TrayShowItem), "Hide");
  // The close box only hides the window into the tray; the program keeps running.
  EXPECT_EQ(form.OnCloseRequested(CloseReason::CloseBox), CloseResult::WindowHidden);  // cancelled
  EXPECT_FALSE(w.screen.windowVisible);
  EXPECT_TRUE(w.screen.trayIcon);
  EXPECT_EQ(w.screen.programEnds, 0);
  // Hidden by someone else: the menu asks the window when it opens.
  w.screen.windowVisible = true;
  form.OnTrayMenuOpening();
  EXPECT_EQ(w.Text(C::TrayShowItem), "Hide");
  form.ToggleWindowFromTray();
  EXPECT_FALSE(w.screen.windowVisible);
  EXPECT_EQ(w.Text(C::TrayShowItem), "Show");
  EXPECT_FALSE(w.LogHas("closed manually"));
}

TEST(MainFormTray, WithoutATrayTheCloseBoxMinimizes) {
  FormWorld w;
  MainForm& form = w.Load();
  form.ToggleWindowFromTray();
  w.screen.trayAvailable = false;
  // With no tray, the close box minimizes the window instead of hiding it.
  EXPECT_EQ(form.OnCloseRequested(CloseReason::CloseBox), CloseResult::WindowHidden);
  EXPECT_TRUE(w.screen.windowVisible);
  EXPECT_TRUE(w.screen.minimized);
  EXPECT_FALSE(w.LogHas("closed manually"));
}

TEST(MainFormTray, TrayLostLaterShowsTheHiddenWindowOnce) {
  FormWorld w;
  MainForm& form = w.Load();
  // Called twice, the tray loss shows the window and logs its line only the first time.
  form.TrayLost();
  form.TrayLost();
  EXPECT_TRUE(w.screen.windowVisible);
  const std::string log = w.Log();
  const std::string line = "OrvanaIF no system tray available, showing the window.";
  ASSERT_NE(log.find(line), std::string::npos);
  // The second search starts one past the first match, so npos there means the line occurs exactly
  // once.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

// Every way out ends the same: tray icon gone, timer stopped, the two
// closing lines last in the log, once.
TEST(MainFormClose, EveryUnloadModeWritesBothClosingLinesOnce) {
  struct Case {
    const char* name;
    std::function<void(MainForm&)> close;
  };
  // Each entry closes the form one way.
  const Case cases[] = {
      {"tray Close", [](MainForm& f) { f.CloseFromTray(); }},
      {"session end", [](MainForm& f) { EXPECT_EQ(f.OnCloseRequested(CloseReason::SessionEnd), CloseResult::ProgramEnds); }},
      {"task manager", [](MainForm& f) { EXPECT_EQ(f.OnCloseRequested(CloseReason::TaskManager), CloseResult::ProgramEnds); }},
      {"program", [](MainForm& f) { f.Unload(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormWorld w;
    MainForm& form = w.Load();
    c.close(form);
    // A second Unload must add no closing lines and no second program end.
    form.Unload();
    EXPECT_EQ(form.OnCloseRequested(CloseReason::CloseBox), CloseResult::ProgramEnds);  // nothing left to hide
    EXPECT_TRUE(form.Unloaded());
    EXPECT_EQ(w.screen.programEnds, 1);
    EXPECT_FALSE(w.screen.trayIcon);
    EXPECT_FALSE(w.screen.timerActive);
    const std::string log = w.Log();
    const std::string closed = "OrvanaIF Application closed manually";
    auto at = log.find(closed);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log.find(closed, at + 1), std::string::npos);
    // The log ends with kEnd, and kEnd also appears after the closed line.
    EXPECT_EQ(log.substr(log.size() - kEnd.size()), kEnd);
    EXPECT_NE(log.find(kEnd, at), std::string::npos);
  }
}

// The request in progress stops after the recording in hand and ends; then
// the window unloads.
TEST(MainFormClose, CloseDuringARequestStopsTheExportAfterTheRecordingInHand) {
  FormWorld w;
  // A transport that can hold one PDF download, so the close can arrive while the worker is in the
  // middle of a recording.
  auto transport = std::make_shared<PdfHoldingTransport>();
  ServiceClient client(w.app, transport);
  MainForm& form = w.Load(&client);
  const std::vector<std::string> recordings = Recordings(3);
  for (const auto& r : recordings) w.server.AddRecording(r);
  std::smatch baseId;
  // The first recording's base_id names the PDF path that is held.
  ASSERT_TRUE(std::regex_search(recordings[0], baseId, std::regex(R"re("base_id"\s*:\s*"([^"]+)")re")));
  form.Cycle().SetCountdownSeconds(1);
  transport->HoldNext("/" + baseId[1].str());
  form.Tick();
  // "Close" arrives on the window thread while the worker holds the first
  // recording's PDF.
  transport->WaitHeld();
  // The close is requested while the PDF is held and only then released, so the worker finishes
  // just the recording in hand before it sees the request.
  w.app.closing.Request();
  transport->Release();
  form.CloseFromTray();
  EXPECT_EQ(w.screen.programEnds, 1);
  EXPECT_TRUE(w.app.closing.Requested());
  const std::string log = w.Log();
  EXPECT_GT(log.find("OrvanaIF Application closed manually"), log.find("OrvanaIF Starting Gui-Element HIDDEN"));
  EXPECT_EQ(log.substr(log.size() - kEnd.size()), kEnd);
  // Three recordings with one handled leaves two not looked at.
  EXPECT_TRUE(w.LogHas("Export stopped, the program is closing; recordings not yet looked at: 2"));
  const auto first = log.find("Downloaded PDF from Server: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("Downloaded PDF from Server: ", first + 1), std::string::npos);
  // The recording in hand was stored whole before the window went.
  EXPECT_EQ(w.store.QueryRecordsPage(1).maxId, 1);
}

// The window runs on while the worker exports: with the recording dialog and
// then the folder chooser open, PDFs and rows keep arriving, the dialog's own
// message box shows at once, and the folder chosen meanwhile applies from the
// next request.
TEST(MainFormDuringAnExport, TheDialogAndTheFolderChooserStayOpenWhilePdfsAndRowsArrive) {
  FormWorld w;
  auto transport = std::make_shared<PdfHoldingTransport>();
  ServiceClient client(w.app, transport);
  // A first request with one recording gives the grid a row for OpenSelectedRecording to open.
  for (const auto& r : Recordings(1)) w.server.AddRecording(r);
  MainForm& form = w.Load(&client);
  form.Cycle().SetCountdownSeconds(1);
  form.Tick();
  form.Cycle().WaitForRequest();
  // 40 more recordings for the request under test, making 41 rows once it ends.
  for (const auto& r : Recordings(40, 200001)) w.server.AddRecording(r);
  const fs::path pdfs = fs::path(w.app.cfg.pdfFolder);
  const auto pdfCount = [&] {
    return std::count_if(fs::directory_iterator(pdfs), fs::directory_iterator(),
                         [](const fs::directory_entry& e) { return e.path().extension() == ".pdf"; });
  };
  // A running request greys out the request button, so its enabled flag tells whether the worker
  // is still busy.
  const auto requestRuns = [&] { return !w.screen[C::RequestButton].enabled; };
  // While something of the window is open, the worker goes on: at least
  // three more PDFs (or the end of the export) arrive before it closes.
  const auto pdfsArriving = [&] {
    transport->WaitHeld();
    const auto before = pdfCount();
    transport->Release();
    // Runs the window's queued work until three more PDFs have landed or the request has ended.
    w.screen.window.RunUntil([&] { return pdfCount() >= before + 3 || !requestRuns(); });
    return pdfCount() - before;
  };
  const fs::path newLink = w.env.MakeDir("chosen-during-export");

  long whileDialog = 0, whileChooser = 0;
  bool boxDuringExport = false;
  // Inside the dialog, PDFs must keep arriving, and the dialog's own box must show while the
  // request still runs.
  w.screen.onDialog = [&](DialogForm& dialog, FakeDialogScreen&) {
    whileDialog = pdfsArriving();
    const std::size_t boxes = w.screen.boxes.size();
    dialog.WriteIniFileAgain();
    boxDuringExport = w.screen.boxes.size() == boxes + 1 && requestRuns();
    // Holds the next PDF so the folder chooser opened afterwards also has a held PDF to release.
    transport->HoldNext();
  };
  w.screen.nextFolder = newLink.string();
  w.screen.onBrowseFolder = [&] { whileChooser = pdfsArriving(); };

  form.Cycle().SetCountdownSeconds(1);
  // Holds this request's first PDF, so the dialog opens while the worker waits.
  transport->HoldNext();
  form.Tick();
  EXPECT_TRUE(requestRuns()) << "Start Request and Validate are greyed out while a request runs";
  form.OpenSelectedRecording();
  form.ChooseLinkFolder();
  form.Cycle().WaitForRequest();

  EXPECT_GE(whileDialog, 3);
  EXPECT_GE(whileChooser, 3);
  EXPECT_TRUE(boxDuringExport);
  EXPECT_FALSE(requestRuns());
  // 41 rows in all: one from the first request and 40 from this one.
  EXPECT_EQ(w.store.QueryRecordsPage(1).maxId, 41);
  // The export kept the link folder it started with; the new one is saved
  // and in force for the next request.
  EXPECT_EQ(w.app.cfg.linkFolder, newLink.string());
  // The new folder gets no link files; all 41 ini files went to the old link folder.
  EXPECT_TRUE(fs::is_empty(newLink));
  EXPECT_EQ(std::count_if(fs::directory_iterator(w.link), fs::directory_iterator(),
                          [](const fs::directory_entry& e) { return e.path().extension() == ".ini"; }),
            41);
}

// The session ends while every PDF stalls: the handler cuts the transfers,
// ends the export and writes the closing lines before it returns, leaving no
// staging file and no PDF without its row. It may come between two of the
// window's messages, or in the middle of the request's queued work, when a
// tray update waits on the shell, which lets sent messages in.
TEST(MainFormClose, ASessionEndDuringStalledTransfersWritesTheClosingLinesBeforeItReturns) {
  // Both passes end the session while every PDF stalls. Only the moment the close arrives differs.
  for (const bool insideQueuedWork : {false, true}) {
    SCOPED_TRACE(insideQueuedWork ? "inside the request's queued work" : "between the window's messages");
    FormWorld w;
    MainForm& form = w.Load();
    for (const auto& r : Recordings(6)) w.server.AddRecording(r);
    w.server.SetFault(standin::Route::Pdf, {.kind = standin::Fault::Stall});
    form.Cycle().SetCountdownSeconds(1);
    form.Tick();
    bool ended = false;
    std::vector<std::string> logAtReturn;
    auto endSession = [&] {
      ended = true;
      // The time taken is printed, not checked.
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(form.OnCloseRequested(CloseReason::SessionEnd), CloseResult::ProgramEnds);
      const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::cout << "session end during stalled transfers took " << took << " s\n";
      // The log is split at return, so the checks see what the handler wrote before returning, not
      // anything written later.
      logAtReturn = SplitLogEntries(w.Log());
    };
    if (insideQueuedWork) {
      // The hook fires from SetTrayLook inside queued work. ended makes only the first tray update
      // end the session.
      w.screen.onTrayLook = [&] {
        if (!ended) endSession();
      };
      // Runs the worker's hand-overs until one updates the tray.
      while (!ended) w.screen.window.RunOne();
    } else {
      // The first thing the worker hands over: the export has begun.
      w.screen.window.RunOne();
      // Ends the session from the test itself, between two queued items.
      endSession();
    }
    EXPECT_EQ(w.screen.programEnds, 1);
    ASSERT_GE(logAtReturn.size(), 2u);
    // At the moment the handler returned, the closed line was second to last and kEnd was last.
    EXPECT_NE(logAtReturn[logAtReturn.size() - 2].find("OrvanaIF Application closed manually"), std::string::npos);
    EXPECT_NE(logAtReturn.back().find(kEnd), std::string::npos);
    EXPECT_TRUE(w.LogHas("Export stopped, the program is closing"));
    // No row and no PDF: the stalled transfers left nothing behind.
    EXPECT_EQ(w.store.QueryRecordsPage(1).maxId, 0);
    EXPECT_TRUE(fs::is_empty(fs::path(w.app.cfg.pdfFolder)));
  }
}

TEST(MainFormClose, UnloadClosesAnOpenDialog) {
  FormWorld w;
  for (const auto& r : Recordings(1)) w.server.AddRecording(r);
  MainForm& form = w.Load();
  form.Cycle().SetCountdownSeconds(1);
  form.Tick();
  form.Cycle().WaitForRequest();
  // CloseFromTray from inside the open dialog must close the dialog and end the program once.
  w.screen.onDialog = [&](DialogForm&, FakeDialogScreen&) {
    EXPECT_NE(form.OpenDialog(), nullptr);
    form.CloseFromTray();
  };
  form.OpenSelectedRecording();
  EXPECT_EQ(w.screen.dialogsClosed, 1);
  EXPECT_EQ(w.screen.programEnds, 1);
  EXPECT_EQ(form.OpenDialog(), nullptr);
}

TEST(MainFormCountdown, IntervalZeroIsInactive) {
  // With interval 0, ticks never request, and the label says the countdown is inactive.
  FormWorld w("0");
  MainForm& form = w.Load();
  form.Tick();
  form.Cycle().WaitForRequest();
  form.Tick();
  form.Cycle().WaitForRequest();
  EXPECT_EQ(w.Text(C::CountdownLabel), "inactive, due to app settings.");
  EXPECT_TRUE(w.server.Requests().empty());
}

TEST(MainFormCountdown, IntervalSixtyCountsAndRequestsAtZero) {
  FormWorld w("60");
  MainForm& form = w.Load();
  for (const auto& r : Recordings(3)) w.server.AddRecording(r);
  form.Tick();
  form.Cycle().WaitForRequest();
  EXPECT_EQ(w.Text(C::CountdownLabel), "59");
  // 58 more ticks bring the countdown to 1 with still no request. The 60th tick requests and
  // restarts the countdown at 60.
  for (int i = 0; i < 58; ++i) {
    form.Tick();
    form.Cycle().WaitForRequest();
  }
  EXPECT_EQ(w.Text(C::CountdownLabel), "1");
  EXPECT_TRUE(w.server.Requests().empty());
  form.Tick();
  form.Cycle().WaitForRequest();
  EXPECT_EQ(w.Text(C::CountdownLabel), "60");
  EXPECT_EQ(w.Text(C::StatusLabel), "2021-03-10 12:00:00: 200, OK Request successful");
  EXPECT_EQ(w.screen[C::StatusLabel].tone, TextTone::Normal);
  EXPECT_TRUE(w.screen[C::RecordsGrid].visible);
  EXPECT_EQ(w.screen[C::RecordsGrid].rows.size(), 3u);

  // A 502 with a plain-text body makes the next timed request fail, and 60 ticks reach it.
  w.server.SetRawAnswer(standin::Route::Ticker, "gateway down", 502);
  for (int i = 0; i < 60; ++i) {
    form.Tick();
    form.Cycle().WaitForRequest();
  }
  // The pinned clock gives the same timestamp on both status lines.
  EXPECT_EQ(w.Text(C::StatusLabel), "2021-03-10 12:00:00:  Request failure, no data received.");
  EXPECT_EQ(w.screen[C::StatusLabel].tone, TextTone::Failure);
  EXPECT_TRUE(w.LogHas("Request (automatic) failure, no data received: gateway down"));
}

TEST(MainFormAdvanced, TabShowsUtcNowAndTheManualRequestAsksForThatWeek) {
  FormWorld w;
  MainForm& form = w.Load();
  w.Tab(2);
  // The picker shows the pinned clock's current time.
  EXPECT_EQ(w.screen[C::WeekStartPicker].dateTime, (DateTime{2021, 3, 10, 12, 0, 0}));
  w.screen[C::WeekStartPicker].dateTime = DateTime{2020, 12, 28, 8, 0, 0};
  form.RequestChosenWeek();
  // While the worker asks, the window's timer stands still.
  EXPECT_FALSE(w.screen.timerActive);
  form.Cycle().WaitForRequest();
  ASSERT_FALSE(w.server.Requests().empty());
  // The path carries the chosen day and the day seven days later: 20201228 to 20210104.
  EXPECT_NE(w.server.Requests().back().path.find("/20201228/20210104"), std::string::npos);
  EXPECT_EQ(w.Text(C::RequestButton), "Start Request");
  EXPECT_TRUE(w.screen.timerActive);
  EXPECT_EQ(w.Text(C::PageLabel), "Page 1 of 1");
}

TEST(MainFormAdvanced, OpenLogfileHandsTheBoxTextToTheShell) {
  FormWorld w;
  MainForm& form = w.Load();
  form.OpenLogFile();
  w.screen[C::LogFileBox].text = "/elsewhere/Log.txt";  // the user may edit the box
  form.OpenLogFile();
  EXPECT_EQ(w.screen.opened, (std::vector<std::string>{w.app.cfg.dataFolder + "/Log.txt", "/elsewhere/Log.txt"}));
}

}  // namespace
}  // namespace orvana::test
