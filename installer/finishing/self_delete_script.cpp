#include "installer/finishing/self_delete_script.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "installer/log.h"
#include "installer/windows_platform.h"

namespace larkvane::finishing {
namespace {

constexpr std::string_view CRLF = "\r\n";

// Tries of the removal line: the first after about two seconds, then one a second, so the batch
// file gives up about 30 seconds after it started.
constexpr int RETRIES = 28;

// ".\name": the file in the current folder, with no search along PATH.
std::string relative_name(std::string_view path) {
  return ".\\" + std::string(platform::file_name(path));
}

void require_quotable(std::string_view path) {
  // Windows names never hold these; a path that does came from outside and would end the
  // quotes (or the line) and let the rest run as commands.
  if (!quotable_in_script(path)) {
    throw std::invalid_argument(
        "a path holds a double quote or a control character and cannot be written into a script");
  }
}

std::string lines(std::initializer_list<std::string> text_lines) {
  std::string text;
  for (const std::string& line : text_lines) {
    text += line;
    text += CRLF;
  }
  return text;
}

// VBScript is an optional Windows feature that newer systems turn off.
bool usable_program(const std::string& path) {
  try {
    return platform::is_regular_file(path);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string double_percent_signs(std::string_view path) {
  std::string out;
  out.reserve(path.size() + static_cast<std::size_t>(std::count(path.begin(), path.end(), '%')));
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

bool quotable_in_script(std::string_view path) {
  return std::none_of(path.begin(), path.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '"' || byte < 0x20 || byte == 0x7F;
  });
}

std::string batch_script_text(std::string_view install_path, std::string_view launcher_path,
                              std::string_view system_folder) {
  require_quotable(install_path);
  require_quotable(launcher_path);
  require_quotable(system_folder);
  const std::string install = "\"" + double_percent_signs(install_path) + "\"";
  // chcp and ping are looked for in the current folder first: never in the temporary folder,
  // where anyone may put a program of that name. `timeout` does not run without a console input
  // (nor at all in some command interpreters), and a fixed wait races the uninstaller's exit:
  // ping waits a second per echo after the first and needs no console. No FOR loop: it would
  // read "%i" in a path as its own variable.
  return lines({
      "@echo off",
      "cd /d \"" + double_percent_signs(system_folder) + "\"",
      "chcp 65001 >nul 2>&1",
      ":: Ждём завершения деинсталлятора",
      "ping -n 3 127.0.0.1 >nul",
      "",
      ":: Удаляем папку программы целиком",
      "set /a larkvane_tries=0",
      ":remove_install_folder",
      "rd /s /q " + install + " 2>nul",
      "if not exist " + install + " goto install_folder_removed",
      "set /a larkvane_tries+=1",
      "if %larkvane_tries% geq " + std::to_string(RETRIES) + " goto install_folder_removed",
      "ping -n 2 127.0.0.1 >nul",
      "goto remove_install_folder",
      ":install_folder_removed",
      "",
      ":: Удаляем этот батник и VBS",
      "del /q \"" + double_percent_signs(launcher_path) + "\" 2>nul",
      "del /q \"%~f0\" 2>nul",
  });
}

std::string launcher_script_text(std::string_view batch_path) {
  require_quotable(batch_path);
  if (batch_path.find('%') == std::string_view::npos) {
    return lines({
        "Set WshShell = CreateObject(\"WScript.Shell\")",
        "WshShell.Run \"\"\"" + std::string(batch_path) + "\"\"\", 0, False",
    });
  }
  // The shell would hand a bare batch name to cmd.exe as a full path, which cmd.exe expands;
  // cmd.exe given the bare name runs it from the current folder, the batch file's own.
  return lines({
      "Set WshShell = CreateObject(\"WScript.Shell\")",
      "WshShell.Run \"\"\"\" & CreateObject(\"Scripting.FileSystemObject\").GetSpecialFolder(1) & "
      "\"\\cmd.exe\"\" /d /c " +
          relative_name(batch_path) + "\", 0, False",
  });
}

std::string batch_script_name(std::uint32_t pid) {
  return "larkvane_cleanup_" + std::to_string(pid) + ".cmd";
}

std::string launcher_script_name(std::uint32_t pid) {
  return "larkvane_cleanup_" + std::to_string(pid) + ".vbs";
}

void _create_self_delete_script(const std::string& install_path) {
  try {
    platform::Services& services = platform::services();
    if (!services.packaged_mode()) return;

    const std::string temp = platform::temp_folder();
    const std::uint32_t pid = services.process_id();
    const std::string batch_path = platform::join(temp, batch_script_name(pid));
    const std::string vbs_path = platform::join(temp, launcher_script_name(pid));

    platform::write_file(batch_path,
                         batch_script_text(install_path, vbs_path, services.system_directory()));

    // Programs by full path: a bare name could be resolved to a planted copy in the current or
    // the install folder. Scripts by their names in the temporary folder, the children's current
    // folder, so that no path text reaches anything that expands "%NAME%".
    using Console = platform::Services::ChildConsole;
    const std::string wscript = platform::system_program("wscript.exe");
    std::string wscript_failure = "нет файла " + wscript;
    if (usable_program(wscript)) {
      try {
        platform::write_file(vbs_path, launcher_script_text(batch_path));
        services.start_hidden_detached_in({wscript, relative_name(vbs_path)}, temp, Console::none);
        logging::write(logging::Level::info,
                       "Создан скрипт самоудаления: " + vbs_path + " -> " + batch_path,
                       {"  запуск: " + wscript});
        return;
      } catch (const platform::PlatformError& failure) {
        wscript_failure = failure.what();
      }
    }
    const std::string cmd = platform::system_program("cmd.exe");
    services.start_hidden_detached_in({cmd, "/d", "/c", relative_name(batch_path)}, temp,
                                      Console::hidden);
    logging::write(logging::Level::info, "Создан скрипт самоудаления: " + cmd + " -> " + batch_path,
                   {"  запуск: " + cmd + " (wscript.exe недоступен: " + wscript_failure + ")"});
  } catch (const std::exception& failure) {
    logging::warning(std::string("Не удалось создать скрипт самоудаления: ") + failure.what());
  } catch (...) {
    logging::warning("Не удалось создать скрипт самоудаления: unknown failure");
  }
}

}  // namespace larkvane::finishing
