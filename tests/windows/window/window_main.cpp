// The Windows window tests: common controls and COM as OrvanaIF.exe sets
// them up, then GoogleTest. "--figures" measures OrvanaIF.exe instead.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>

namespace orvana::wintest {
int RunFigures();
}

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_DATE_CLASSES |
                                            ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (argc == 2 && std::strcmp(argv[1], "--figures") == 0) return orvana::wintest::RunFigures();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  CoUninitialize();
  return status;
}
