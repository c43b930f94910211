// The program's only window: a fixed-size three-page wizard with a bottom bar.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSessionManager>
#include <QStackedWidget>
#include <memory>
#include <optional>

#include "installer/localization.h"
#include "installer/pages/shown_path.h"
#include "installer/removal/leftovers.h"
#include "installer/windows_platform.h"

namespace larkvane {

class WelcomePage;
class ProgressPage;
class CompletePage;
class UninstallWorker;

class UninstallerWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Without an install path the window detects one.
  explicit UninstallerWindow(const std::optional<QString>& install_path = std::nullopt);
  ~UninstallerWindow() override;

  QString install_path;
  Localization loc;
  bool is_dark;
  // A Windows high-contrast theme: the window then takes the system's colours and no backdrop.
  platform::HighContrast contrast;
  UninstallWorker* worker = nullptr;
  bool is_uninstalling = false;
  int current_page = 0;

  QStackedWidget* pages_stack = nullptr;
  WelcomePage* welcome_page = nullptr;
  ProgressPage* progress_page = nullptr;
  CompletePage* complete_page = nullptr;
  QPushButton* cancel_btn = nullptr;
  QPushButton* action_btn = nullptr;
  QLabel* author_label = nullptr;

  static QString _detect_install_path();
  // The folder the icon search looks in after the install path.
  static QString resource_folder();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Enter presses the focused button, or the page's accent button (which on the welcome page
  // only opens the confirmation); Escape on the welcome page is Cancel.
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void _on_cancel();
  void _on_action();
  void _on_progress(int value, const QString& message);
  void _on_finished(bool success, const QString& message);
  void _on_commit_data_request(QSessionManager& manager);
  void _on_about_to_quit();
  void _on_window_destroyed_outside();
  void _on_leftovers(const larkvane::Leftovers& leftovers);

 private:
  void _setup_window();
  void _set_window_icon();
  void _setup_ui();
  QWidget* _make_bottom_bar();
  void _load_styles();
  void _update_navigation();
  bool _show_confirm_dialog(const QString& title, const ShownText& text);
  void _start_uninstall();
  void _finish_and_cleanup();
  void _apply_mica();
  void _cleanup_all_temp_files();
  void _create_self_delete_script();
  void _release_worker();
  void _run_finishing_steps();
  void _hold_session_end();
  void _release_session_end();
  void _watch_session_end();
  void _end_without_window();
  static platform::HighContrast _detect_high_contrast();
  void _watch_keyboard_focus();

  std::unique_ptr<QObject> keyboard_focus_marker_;

  class ForeignDestroyWatch;
  std::unique_ptr<ForeignDestroyWatch> destroy_watch_;
  bool window_destroyed_outside_ = false;

  bool finishing_ran_ = false;
  bool session_end_held_ = false;
};

}  // namespace larkvane
