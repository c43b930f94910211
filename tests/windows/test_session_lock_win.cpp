// The uninstall lock as a named mutex in the session's namespace, with real second processes,
// and the shutdown block reason on a real window.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "installer/exit_codes.h"
#include "installer/uninstall_lock.h"
#include "installer/windows_platform.h"
#include "win32_test_support.h"

namespace {

std::string lock_probe() {
  const std::string self = platform::services().executable_path();
  const std::string_view name = platform::file_name(self);
  return platform::join(std::string_view(self).substr(0, self.size() - name.size()),
                        "larkvane_lock_probe.exe");
}

// The probe's exit code: 5 when another holds the lock, 0 when it could take it.
DWORD run_probe(const char* mode = "probe") {
  std::wstring command = L"\"" + win32_test::wide(lock_probe()) + L"\" " + win32_test::wide(mode);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return 0xFFFFFFFF;
  }
  win32_test::Handle process_handle(process.hProcess), thread_handle(process.hThread);
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 0xFFFFFFFE;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

}  // namespace

TEST(SessionLock, TheNamedMutexRefusesASecondInstanceUntilTheFirstLetsGo) {
  {
    const larkvane::UninstallLock first;
    ASSERT_FALSE(first.busy());
    EXPECT_EQ(run_probe(), DWORD{larkvane::EXIT_ALREADY_RUNNING});
    bool other_thread_busy = false;
    std::thread([&] { other_thread_busy = larkvane::UninstallLock().busy(); }).join();
    EXPECT_TRUE(other_thread_busy);
    // The mutex lives in this session's namespace, under the product's name.
    win32_test::Handle named(OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Larkvane.Uninstaller"));
    EXPECT_TRUE(named.valid());
  }
  EXPECT_EQ(run_probe(), DWORD{0});
}

TEST(SessionLock, AHolderThatVanishedLeavesTheLockFree) {
  EXPECT_EQ(run_probe("hold-and-vanish"), DWORD{0});
  const larkvane::UninstallLock next;
  EXPECT_FALSE(next.busy());
}

// Wine keeps ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy as stubs that fail with
// ERROR_CALL_NOT_IMPLEMENTED; Windows sets and clears the reason. Either way the call reaches
// the real user32 with a real window and its answer comes back as it is.
TEST(ShutdownBlockReason, SetAndClearedOnARealWindow) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"LarkvaneShutdownBlockTest";
  RegisterClassExW(&window_class);
  HWND hwnd = CreateWindowExW(0, L"LarkvaneShutdownBlockTest", L"Uninstall Larkvane",
                              WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 550, 420, nullptr,
                              nullptr, window_class.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  auto& services = platform::native_services();
  const auto handle = reinterpret_cast<std::uintptr_t>(hwnd);
  std::string create_failure, destroy_failure;
  try {
    services.shutdown_block_reason_create(handle, "Uninstalling Larkvane\u2026");
  } catch (const platform::PlatformError& failure) {
    create_failure = failure.what();
  }
  if (create_failure.empty()) {
    wchar_t reason[64] = {};
    DWORD length = 64;
    EXPECT_TRUE(ShutdownBlockReasonQuery(hwnd, reason, &length));
    EXPECT_EQ(std::wstring(reason), L"Uninstalling Larkvane\u2026");
  } else {
    EXPECT_EQ(create_failure.rfind("ShutdownBlockReasonCreate failed: [WinError 120]", 0), 0u)
        << create_failure;
  }
  try {
    services.shutdown_block_reason_destroy(handle);
  } catch (const platform::PlatformError& failure) {
    destroy_failure = failure.what();
  }
  if (!destroy_failure.empty()) {
    EXPECT_EQ(destroy_failure.rfind("ShutdownBlockReasonDestroy failed: [WinError 120]", 0), 0u)
        << destroy_failure;
  }
  std::printf("ShutdownBlockReasonCreate: %s\nShutdownBlockReasonDestroy: %s\n",
              create_failure.empty() ? "succeeded" : create_failure.c_str(),
              destroy_failure.empty() ? "succeeded" : destroy_failure.c_str());
  DestroyWindow(hwnd);
}
