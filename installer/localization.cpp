/*
 * Holds the user-facing texts as two ordered tables, Russian and English, built once on first use
 * with every "{APP_NAME}" mark replaced by the product name, and answers lookups by key for one
 * chosen language. A Localization fixes its language at construction, from the platform's default
 * locale unless it is given one. tr searches that language's table in order, falling back to the
 * English table for an unknown language and to the key itself for an unknown key. Other marks such
 * as "{path}", "{arg}", "{n}" or "{e}" stay in the text for callers to fill in.
 */
#include "installer/localization.h"

#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane {
namespace {

// Replaces every "{APP_NAME}" in the text, left to right, and leaves everything else, other braces
// included, as it stands.
std::string with_name(std::string_view text) {
  const std::string_view marker = "{APP_NAME}";
  std::string out(text);
  // The search resumes just past the inserted name, so a name that itself held the marker is not
  // expanded again and the loop cannot run forever. With a name "X", "Uninstall {APP_NAME}" finds
  // the marker at 10, replaces it, moves on to 11, and the next find gives npos.
  for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) {
    out.replace(at, marker.size(), utils::APP_NAME);
    at += utils::APP_NAME.size();
  }
  return out;
}

// Keeps the rows in the listed order in a vector rather than a map; a repeated key would be kept
// twice, and tr would only ever return the first of them.
TextTable make_table(std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
  TextTable table;
  for (const auto& [key, text] : rows) table.emplace_back(key, with_name(text));
  return table;
}

// Only "ru" and "en" are built; any other language code is left to tr's fallback to "en".
std::map<std::string, TextTable> build_texts() {
  std::map<std::string, TextTable> texts;
  // The Russian table; it lists the same keys in the same order as the English one below. Adjacent
  // string literals, as in "cli_options", join into one text, and "\\" gives a single backslash in
  // the shown paths.
  texts["ru"] = make_table({
      {"window_title", "Удаление {APP_NAME}"},
      {"welcome_title", "Удаление {APP_NAME}"},
      {"welcome_desc", "Мастер поможет удалить {APP_NAME} из системы.\n\nБудут удалены:"},
      {"item_files", "\u2022 Файлы программы"},
      {"item_shortcuts", "\u2022 Ярлыки на рабочем столе и в меню Пуск"},
      {"item_registry", "\u2022 Записи в реестре Windows"},
      {"remove_settings", "Также удалить настройки и конфигурацию"},
      {"btn_cancel", "Отмена"},
      {"btn_uninstall", "Удалить"},
      {"btn_close", "Закрыть"},
      {"btn_yes", "Да"},
      {"btn_no", "Нет"},
      {"confirm_title", "Подтверждение удаления"},
      {"confirm_text",
       "Вы уверены, что хотите удалить {APP_NAME}?\n\nЭто действие нельзя отменить!"},
      {"progress_title", "Удаление..."},
      {"progress_processes", "Завершение процессов..."},
      {"progress_shortcuts", "Удаление ярлыков..."},
      {"progress_registry", "Очистка реестра..."},
      {"progress_files", "Удаление файлов..."},
      {"progress_settings", "Удаление настроек..."},
      {"progress_complete", "Удаление завершено!"},
      {"complete_title", "Удаление завершено"},
      {"complete_desc", "{APP_NAME} успешно удалён из системы."},
      {"error_title", "Ошибка"},
      {"install_path", "Путь установки:"},
      {"author_credit", "Создано командой {APP_NAME}"},
      {"unsafe_install_path",
       "Папка установки выглядит небезопасной для удаления, ничего не удалено: {path}"},
      {"already_running", "Удаление {APP_NAME} уже выполняется."},
      {"shutdown_block_reason", "Удаление {APP_NAME}…"},
      {"log_unavailable", "Не удалось создать файл журнала; подробности не будут сохранены."},
      {"a11y_items", "Что будет удалено"},
      {"a11y_path_desc", "Папка, которая будет удалена"},
      {"a11y_settings_desc", "Папки настроек в AppData тоже будут удалены"},
      {"a11y_uninstall_desc", "Сначала запрашивает подтверждение"},
      {"a11y_close_desc", "Очищает временные файлы и закрывает окно"},
      {"a11y_progress", "Ход удаления"},
      {"a11y_success", "Готово"},
      // The console program and the window's quiet mode.
      {"cli_usage",
       "Использование: larkvane-uninstall [--install-path PATH] [--remove-settings] [--dry-run] "
       "[--json] [--no-self-delete] [--quiet]"},
      {"cli_options",
       "  --install-path PATH  папка установки (без него: как её находит Uninstall.exe)\n"
       "  --remove-settings    удалить и настройки: %APPDATA%\\{APP_NAME}, "
       "%LOCALAPPDATA%\\{APP_NAME}\n"
       "  --dry-run            только показать, что будет удалено; ничего не удалять\n"
       "  --json               результат одним объектом JSON в стандартный вывод\n"
       "  --no-self-delete     не запускать самоудаление папки установки после выхода\n"
       "  --quiet              не писать ход удаления в стандартный поток ошибок\n"
       "  --help               эта справка\n"
       "Коды выхода: 0 всё удалено, 1 ошибка удаления, 2 неверные параметры, 3 часть осталась, "
       "4 небезопасная папка установки, 5 уже идёт другое удаление"},
      {"cli_unknown_option", "Неизвестный параметр: {arg}"},
      {"cli_missing_value", "Параметру {arg} нужно значение"},
      {"cli_repeated_path", "Параметр --install-path задан больше одного раза"},
      {"cli_empty_path", "Параметр --install-path задан пустым"},
      {"cli_unexpected_argument", "Лишний аргумент: {arg}"},
      {"cli_try_help", "Параметры: larkvane-uninstall --help"},
      {"cli_counts", "Удалено файлов: {files}, папок: {folders}"},
      {"cli_stayed", "Осталось ({count}):"},
      {"cli_dry_title", "Пробный запуск, ничего не удалено. Сейчас удаление затронуло бы:"},
      {"cli_dry_refused",
       "Папка установки небезопасна для удаления, удаление ничего не тронет: {e}"},
      {"cli_dry_processes", "Запущенные процессы {APP_NAME}.exe (будут завершены):"},
      {"cli_dry_shortcuts", "Ярлыки и папка меню Пуск:"},
      {"cli_dry_registry", "Ключи удаления в реестре:"},
      {"cli_dry_folder", "Папка установки {path}: файлов {files}, папок {folders}, байт {bytes}"},
      {"cli_dry_missing", "Папки установки нет: {path}"},
      {"cli_dry_unreadable", "Папку установки не удалось прочитать: {e}"},
      {"cli_dry_spared", "Остаются до самоудаления ({name}):"},
      {"cli_dry_links", "Ссылки (удаляются сами, без перехода по ним):"},
      {"cli_dry_settings", "Папки настроек:"},
      {"cli_dry_temp", "Временные файлы для очистки:"},
      {"cli_dry_none", "  нет"},
      {"cli_dry_unknown", "  не удалось узнать: {e}"},
      // What stayed behind: the complete page's line and button, the list's dialog.
      {"leftovers_text", "Не удалось удалить элементов: {n}."},
      {"btn_details", "Подробнее"},
      {"leftovers_title", "Не удалось удалить"},
      {"leftovers_more", "... и ещё {n}"},
      {"leftovers_unknown", "содержимое неизвестно"},
      {"log_path", "Журнал:"},
      {"btn_open_log", "Открыть журнал"},
  });
  // The English table, which tr also uses for any language without a table of its own, so it must
  // hold every key.
  texts["en"] = make_table({
      {"window_title", "Uninstall {APP_NAME}"},
      {"welcome_title", "Uninstall {APP_NAME}"},
      {"welcome_desc",
       "This wizard will remove {APP_NAME} from your system.\n\nThe following will be removed:"},
      {"item_files", "\u2022 Program files"},
      {"item_shortcuts", "\u2022 Desktop and Start menu shortcuts"},
      {"item_registry", "\u2022 Windows registry entries"},
      {"remove_settings", "Also remove settings and configuration"},
      {"btn_cancel", "Cancel"},
      {"btn_uninstall", "Uninstall"},
      {"btn_close", "Close"},
      {"btn_yes", "Yes"},
      {"btn_no", "No"},
      {"confirm_title", "Confirm Uninstallation"},
      {"confirm_text",
       "Are you sure you want to uninstall {APP_NAME}?\n\nThis action cannot be undone!"},
      {"progress_title", "Uninstalling..."},
      {"progress_processes", "Terminating processes..."},
      {"progress_shortcuts", "Removing shortcuts..."},
      {"progress_registry", "Cleaning registry..."},
      {"progress_files", "Removing files..."},
      {"progress_settings", "Removing settings..."},
      {"progress_complete", "Uninstallation complete!"},
      {"complete_title", "Uninstallation Complete"},
      {"complete_desc", "{APP_NAME} has been successfully removed from your system."},
      {"error_title", "Error"},
      {"install_path", "Install path:"},
      {"author_credit", "Made by the {APP_NAME} team"},
      {"unsafe_install_path",
       "The install folder looks unsafe to remove, nothing was removed: {path}"},
      {"already_running", "{APP_NAME} is already being uninstalled."},
      {"shutdown_block_reason", "Uninstalling {APP_NAME}…"},
      {"log_unavailable", "The log file could not be created; details will not be saved."},
      {"a11y_items", "What will be removed"},
      {"a11y_path_desc", "The folder that will be removed"},
      {"a11y_settings_desc", "The settings folders in AppData are removed too"},
      {"a11y_uninstall_desc", "Asks for confirmation first"},
      {"a11y_close_desc", "Clears temporary files and closes the window"},
      {"a11y_progress", "Uninstall progress"},
      {"a11y_success", "Success"},
      // The console program and the window's quiet mode.
      {"cli_usage",
       "Usage: larkvane-uninstall [--install-path PATH] [--remove-settings] [--dry-run] "
       "[--json] [--no-self-delete] [--quiet]"},
      {"cli_options",
       "  --install-path PATH  the install folder (without it: found as Uninstall.exe finds it)\n"
       "  --remove-settings    also remove the settings: %APPDATA%\\{APP_NAME}, "
       "%LOCALAPPDATA%\\{APP_NAME}\n"
       "  --dry-run            only report what would be removed; remove nothing\n"
       "  --json               the result as one JSON object on standard output\n"
       "  --no-self-delete     do not start the install folder's self-delete after exit\n"
       "  --quiet              no progress lines on standard error\n"
       "  --help               this help\n"
       "Exit codes: 0 all removed, 1 the uninstall failed, 2 wrong options, 3 items stayed, "
       "4 unsafe install folder, 5 another uninstall is running"},
      {"cli_unknown_option", "Unknown option: {arg}"},
      {"cli_missing_value", "The option {arg} needs a value"},
      {"cli_repeated_path", "The option --install-path is given more than once"},
      {"cli_empty_path", "The option --install-path is empty"},
      {"cli_unexpected_argument", "Unexpected argument: {arg}"},
      {"cli_try_help", "Options: larkvane-uninstall --help"},
      {"cli_counts", "Files removed: {files}, folders removed: {folders}"},
      {"cli_stayed", "Items that stayed ({count}):"},
      {"cli_dry_title", "Dry run, nothing was removed. An uninstall now would touch:"},
      {"cli_dry_refused",
       "The install folder is unsafe to remove; an uninstall would touch nothing: {e}"},
      {"cli_dry_processes", "Running {APP_NAME}.exe processes (to be ended):"},
      {"cli_dry_shortcuts", "Shortcuts and the Start-menu folder:"},
      {"cli_dry_registry", "Uninstall keys in the registry:"},
      {"cli_dry_folder", "Install folder {path}: {files} files, {folders} folders, {bytes} bytes"},
      {"cli_dry_missing", "The install folder does not exist: {path}"},
      {"cli_dry_unreadable", "The install folder could not be read: {e}"},
      {"cli_dry_spared", "Left for the self-delete ({name}):"},
      {"cli_dry_links", "Links (removed themselves, never followed):"},
      {"cli_dry_settings", "Settings folders:"},
      {"cli_dry_temp", "Temporary files of the clean-up:"},
      {"cli_dry_none", "  none"},
      {"cli_dry_unknown", "  unknown here: {e}"},
      // What stayed behind: the complete page's line and button, the list's dialog.
      {"leftovers_text", "{n} items could not be removed."},
      {"btn_details", "Show details"},
      {"leftovers_title", "Items that could not be removed"},
      {"leftovers_more", "... and {n} more"},
      {"leftovers_unknown", "contents unknown"},
      {"log_path", "Log file:"},
      {"btn_open_log", "Open log"},
  });
  return texts;
}

}  // namespace

// A function-local static, so the tables are built on the first call, once even if several threads
// call at the same time, and every later call returns the same unchanged map.
const std::map<std::string, TextTable>& TEXTS() {
  static const auto texts = build_texts();
  return texts;
}

// compare(0, 2, "ru") checks only the first two characters and is case-sensitive: "ru-RU" and "ru"
// give "ru", "RU" and "r" give "en". An empty name compares without throwing and gives "en", as
// does an absent one.
std::string language_for_locale(const std::optional<std::string>& locale_name) {
  if (locale_name && locale_name->compare(0, 2, "ru") == 0) return "ru";
  return "en";
}

// The language is detected once, here, and never changes for the life of the object.
Localization::Localization() : lang_(_detect_language()) {}

// The code is not checked against the tables; one without a table, such as "de", makes tr answer
// from English.
Localization::Localization(std::string lang) : lang_(std::move(lang)) {}

// Catches everything, not only std::exception, so a platform that cannot report a locale still
// yields a usable object.
std::string Localization::_detect_language() {
  try {
    return language_for_locale(platform::services().user_default_locale_name());
  } catch (...) {
    return "en";
  }
}

// A linear search per call; texts.find("en") always succeeds because build_texts adds "en", so
// table->second is valid even for an unknown language.
std::string Localization::tr(std::string_view key) const {
  const auto& texts = TEXTS();
  auto table = texts.find(lang_);
  if (table == texts.end()) table = texts.find("en");
  for (const auto& [name, text] : table->second) {
    if (name == key) return text;
  }
  // A missing key comes back as itself, e.g. tr("no_such_key") gives "no_such_key", so a gap in a
  // table shows on screen instead of failing.
  return std::string(key);
}

}  // namespace larkvane
