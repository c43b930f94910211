// A stand-in child for the process tests; its first argument chooses what it does:
//   exit                      ends at once
//   sleep MS                  sleeps, then ends
//   hang PID_FILE             writes its process id into PID_FILE, then sleeps for good
//   chatty BYTES              writes BYTES to standard output and as many to standard error
//   marker FILE               writes its current folder into FILE (UTF-8), then ends
//   hold FILE READY_FILE      opens FILE so that no one may delete it, writes READY_FILE, then
//                             sleeps for good
//   probe-handle VALUE NAME RESULT_FILE
//                             writes "inherited" into RESULT_FILE when handle VALUE is open in
//                             this process and names a file whose path holds NAME, else
//                             "not inherited"
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

void write_text(const std::wstring& path, const std::string& text) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void write_all(HANDLE stream, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(stream, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr)) {
      return;
    }
    done += written;
  }
}

bool names_file(HANDLE handle, const std::wstring& name) {
  DWORD flags = 0;
  if (!GetHandleInformation(handle, &flags)) return false;
  std::wstring path(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length == 0 || length >= path.size()) return false;
  path.resize(length);
  return path.find(name) != std::wstring::npos;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 2) return 2;
  const std::vector<std::wstring> args(argv, argv + count);
  LocalFree(argv);
  const std::wstring& mode = args[1];

  if (mode == L"exit") return 0;
  if (mode == L"sleep" && count >= 3) {
    Sleep(static_cast<DWORD>(std::wcstoul(args[2].c_str(), nullptr, 10)));
    return 0;
  }
  if (mode == L"hang" && count >= 3) {
    write_text(args[2], std::to_string(GetCurrentProcessId()));
    Sleep(INFINITE);
  }
  if (mode == L"hold" && count >= 4) {
    const HANDLE held =
        CreateFileW(args[2].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 4;
    write_text(args[3], "holding");
    Sleep(INFINITE);
  }
  if (mode == L"chatty" && count >= 3) {
    const std::size_t total = std::wcstoul(args[2].c_str(), nullptr, 10);
    const std::string chunk(4096, 'x');
    for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
      write_all(GetStdHandle(STD_OUTPUT_HANDLE), chunk);
      write_all(GetStdHandle(STD_ERROR_HANDLE), chunk);
    }
    return 0;
  }
  if (mode == L"marker" && count >= 3) {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    write_text(args[2], utf8(folder));
    return 0;
  }
  if (mode == L"probe-handle" && count >= 5) {
    const auto value = static_cast<std::uintptr_t>(std::wcstoull(args[2].c_str(), nullptr, 10));
    const bool inherited = names_file(reinterpret_cast<HANDLE>(value), args[3]);
    write_text(args[4], inherited ? "inherited" : "not inherited");
    return 0;
  }
  return 3;
}
