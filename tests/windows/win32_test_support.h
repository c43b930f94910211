// Small helpers for the Windows-only tests: UTF-16 text for fixtures made with Win32 calls, and
// the stand-in child built beside the test executables.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "installer/windows_platform.h"

namespace win32_test {

// The first call, with no output buffer, returns the UTF-16 length; the second fills a buffer of
// exactly that size. Empty input returns early because a zero length makes the size query fail.
inline std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Uses the same two-pass length-then-fill scheme, from UTF-16 back to UTF-8.
inline std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// `\\?\` form, so that fixtures deeper than MAX_PATH can be made and inspected.
inline std::wstring long_wide(const std::string& absolute_path) {
  // The prefix passes the path through verbatim, so the path must be absolute and use backslashes;
  // forward slashes are not treated as separators.
  return L"\\\\?\\" + wide(absolute_path);
}

// Owns one HANDLE and closes it on destruction; both INVALID_HANDLE_VALUE and null count as empty,
// since Win32 calls fail with either.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  // Swapping hands the old handle to other, which closes it when destroyed, as with `other =
  // Handle()`.
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

inline std::string read_bytes(const std::string& path) {
  Handle file(CreateFileW(long_wide(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr));
  // A file that cannot be opened yields marker text instead of throwing, so the caller's
  // comparison simply fails.
  if (!file.valid()) return "<unreadable>";
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  // Reads 4096 bytes at a time until ReadFile fails or reports zero bytes at end of file.
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  return bytes;
}

// Cuts the file name off the running executable's path and joins the helper's name to the
// remaining folder.
inline std::string child_helper() {
  const std::string self = platform::services().executable_path();
  const std::string_view name = platform::file_name(self);
  return platform::join(std::string_view(self).substr(0, self.size() - name.size()),
                        "larkvane_child_helper.exe");
}

}  // namespace win32_test
