// Prints the access list of a file or folder in SDDL form ("D:...") so a
// shell test can check the rights an installer set, under Wine as on
// Windows. Usage: orvana-folder-rights <path>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvana-folder-rights <path>\n");
    return 2;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD rc = GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                   nullptr, &descriptor);
  if (rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot read the rights: error %lu\n", rc);
    return 1;
  }
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                            &text, nullptr)) {
    std::fprintf(stderr, "cannot format the rights: error %lu\n", GetLastError());
    LocalFree(descriptor);
    return 1;
  }
  std::printf("%ls\n", text);
  LocalFree(text);
  LocalFree(descriptor);
  return 0;
}
