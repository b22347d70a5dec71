#pragma once
// The main form on a started core: the fixture of the sync tests (temporary
// home and registry, pinned clock, stand-in service) with a fake screen.
#include <memory>

#include "fake_screen.h"
#include "forms/main_form.h"
#include "sync/request_fixture.h"

namespace orvana::test {

struct FormWorld : World {
  FakeScreen screen;
  std::unique_ptr<MainForm> form;

  explicit FormWorld(const std::string& interval = "60") : World(interval) {}
  ~FormWorld() {
    app.ui = &ui;
    form.reset();
  }

  // With the program's client, or one of the test's own.
  MainForm& Load(ServiceClient* with = nullptr) {
    app.ui = &ui;
    form = std::make_unique<MainForm>(app, store, with ? *with : client, screen);
    app.ui = form.get();
    screen.windowVisible = false;
    form->Load();
    return *form;
  }

  std::string Text(ControlId id) { return screen[id].text; }
  // The ids of the grid's rows, as shown.
  std::vector<int> ShownIds() {
    std::vector<int> ids;
    for (const auto& row : screen[ControlId::RecordsGrid].rows) ids.push_back(std::stoi(row.at(0)));
    return ids;
  }
  // The user moves the scroll bar.
  void Scroll(int page) {
    screen.SetScrollValue(ControlId::PageScrollBar, page);
    form->OnPageScrolled();
  }
  // The user picks another tab page.
  void Tab(int page) {
    screen.SetSelection(ControlId::PageTabs, page);
    form->OnPageChanged(static_cast<Page>(page));
  }
};

}  // namespace orvana::test
