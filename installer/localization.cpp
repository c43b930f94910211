#include "installer/localization.h"

#include "installer/windows_platform.h"
#include "utils/app_metadata.h"

namespace larkvane {
namespace {

std::string with_name(std::string_view text) {
  const std::string_view marker = "{APP_NAME}";
  std::string out(text);
  for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) {
    out.replace(at, marker.size(), utils::APP_NAME);
    at += utils::APP_NAME.size();
  }
  return out;
}

TextTable make_table(std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
  TextTable table;
  for (const auto& [key, text] : rows) table.emplace_back(key, with_name(text));
  return table;
}

std::map<std::string, TextTable> build_texts() {
  std::map<std::string, TextTable> texts;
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
  });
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
  });
  return texts;
}

}  // namespace

const std::map<std::string, TextTable>& TEXTS() {
  static const auto texts = build_texts();
  return texts;
}

std::string language_for_locale(const std::optional<std::string>& locale_name) {
  if (locale_name && locale_name->compare(0, 2, "ru") == 0) return "ru";
  return "en";
}

Localization::Localization() : lang_(_detect_language()) {}

Localization::Localization(std::string lang) : lang_(std::move(lang)) {}

std::string Localization::_detect_language() {
  try {
    return language_for_locale(platform::services().user_default_locale_name());
  } catch (...) {
    return "en";
  }
}

std::string Localization::tr(std::string_view key) const {
  const auto& texts = TEXTS();
  auto table = texts.find(lang_);
  if (table == texts.end()) table = texts.find("en");
  for (const auto& [name, text] : table->second) {
    if (name == key) return text;
  }
  return std::string(key);
}

}  // namespace larkvane
