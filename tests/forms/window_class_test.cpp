// The setup program closes a running OrvanaIF by finding its main window by
// class name; a different name there would leave the old program running
// while its files are replaced.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ui/win32/window_class.h"

namespace {

TEST(WindowClass, SetupProgramLooksForTheProgramsWindowClass) {
  std::ifstream nsi(std::string(ORVANA_TEST_SOURCE_DIR) + "/packaging/windows/OrvanaIF.nsi");
  ASSERT_TRUE(nsi.good());
  std::stringstream text;
  text << nsi.rdbuf();
  EXPECT_NE(text.str().find("!define MAIN_WINDOW_CLASS \"" ORVANA_MAIN_WINDOW_CLASS "\""), std::string::npos);
}

}  // namespace
