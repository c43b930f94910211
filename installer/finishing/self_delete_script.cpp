#include "installer/finishing/self_delete_script.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "installer/log.h"
#include "installer/windows_platform.h"

namespace larkvane::finishing {
namespace {

constexpr std::string_view CRLF = "\r\n";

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

std::string batch_script_text(std::string_view install_path, std::string_view launcher_path) {
  require_quotable(install_path);
  require_quotable(launcher_path);
  return lines({
      "@echo off",
      "chcp 65001 >nul 2>&1",
      ":: Ждём завершения деинсталлятора",
      "timeout /t 2 /nobreak >nul",
      "",
      ":: Удаляем папку программы целиком",
      "rd /s /q \"" + double_percent_signs(install_path) + "\" 2>nul",
      "",
      ":: Удаляем этот батник и VBS",
      "del /q \"" + double_percent_signs(launcher_path) + "\" 2>nul",
      "del /q \"%~f0\" 2>nul",
  });
}

std::string launcher_script_text(std::string_view batch_path) {
  require_quotable(batch_path);
  return lines({
      "Set WshShell = CreateObject(\"WScript.Shell\")",
      "WshShell.Run \"\"\"" + std::string(batch_path) + "\"\"\", 0, False",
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

    platform::write_file(batch_path, batch_script_text(install_path, vbs_path));
    platform::write_file(vbs_path, launcher_script_text(batch_path));
    // By full path: a bare name could be resolved to a planted wscript.exe in the current or
    // the install folder.
    services.start_hidden_detached({platform::system_program("wscript.exe"), vbs_path});

    logging::info("Создан скрипт самоудаления: " + vbs_path + " -> " + batch_path);
  } catch (const std::exception& failure) {
    logging::warning(std::string("Не удалось создать скрипт самоудаления: ") + failure.what());
  } catch (...) {
    logging::warning("Не удалось создать скрипт самоудаления: unknown failure");
  }
}

}  // namespace larkvane::finishing
