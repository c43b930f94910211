#include "installer/uninstaller/uninstaller_window.h"

#include <QKeyEvent>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstring>

#include "installer/finishing/finish_uninstall.h"
#include "installer/finishing/self_delete_script.h"
#include "installer/finishing/temp_cleanup.h"
#include "installer/install_path.h"
#include "installer/log.h"
#include "installer/look/fluent_check_box.h"
#include "installer/look/palette.h"
#include "installer/look/style_sheet.h"
#include "installer/pages/complete_page.h"
#include "installer/pages/page_text.h"
#include "installer/pages/progress_page.h"
#include "installer/pages/shown_path.h"
#include "installer/pages/welcome_page.h"
#include "installer/uninstall_worker/uninstall_worker.h"
#include "installer/uninstaller/accessible_roles.h"
#include "installer/uninstaller/keyboard_focus.h"
#include "installer/windows_platform.h"
#include "installer/windows_theme.h"

// The icons of resources.qrc live in the static GUI library, whose resources register only when
// something refers to them; Q_INIT_RESOURCE must be used outside any namespace.
static void register_packaged_resources() { Q_INIT_RESOURCE(resources); }

namespace larkvane {
namespace {

QString native_text(const std::string& path) { return QString::fromStdString(path); }

}  // namespace

// Under X11 another client can destroy the window itself (no close request reaches it). Qt
// then goes on without a window, and the process would live on unseen; the window learns it
// from the server's DestroyNotify, whose bytes are those of the X protocol on every xcb build.
class UninstallerWindow::ForeignDestroyWatch final : public QAbstractNativeEventFilter {
 public:
  explicit ForeignDestroyWatch(UninstallerWindow& window) : window_(window) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    constexpr unsigned char DESTROY_NOTIFY = 17;
    unsigned char event[12];
    std::memcpy(event, message, sizeof event);
    if ((event[0] & 0x7F) != DESTROY_NOTIFY) return false;
    std::uint32_t destroyed = 0;
    std::memcpy(&destroyed, event + 8, sizeof destroyed);
    if (window_.internalWinId() != 0 && destroyed == window_.internalWinId()) {
      window_._on_window_destroyed_outside();
    }
    return false;
  }

 private:
  UninstallerWindow& window_;
};

UninstallerWindow::UninstallerWindow(const std::optional<QString>& given_path)
    : QMainWindow(nullptr),
      install_path(native_text(
          windows_form((given_path ? *given_path : _detect_install_path()).toStdString()))),
      loc(),
      is_dark(WindowsTheme::is_dark_mode()),
      contrast(_detect_high_contrast()) {
  install_accessible_roles();
  _setup_window();
  _setup_ui();
  _load_styles();
  _update_navigation();
  _watch_session_end();
  _watch_keyboard_focus();
}

platform::HighContrast UninstallerWindow::_detect_high_contrast() {
  platform::HighContrast found;
  try {
    found = platform::services().high_contrast();
  } catch (const std::exception&) {
    return {};
  }
  if (found.on) {
    logging::info("Высокая контрастность: " + found.scheme + "; цвета окна берутся из системы");
  }
  return found;
}

void UninstallerWindow::_watch_keyboard_focus() {
  if (QCoreApplication::instance() == nullptr) return;
  keyboard_focus_marker_ = std::make_unique<KeyboardFocusMarker>();
  QCoreApplication::instance()->installEventFilter(keyboard_focus_marker_.get());
}

UninstallerWindow::~UninstallerWindow() {
  if (keyboard_focus_marker_ != nullptr && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(keyboard_focus_marker_.get());
  }
  if (destroy_watch_ != nullptr && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(destroy_watch_.get());
  }
  _release_worker();
}

QString UninstallerWindow::_detect_install_path() { return native_text(detect_install_path()); }

QString UninstallerWindow::resource_folder() {
  static const bool registered = (register_packaged_resources(), true);
  (void)registered;
  if (platform::services().packaged_mode()) return QStringLiteral(":");
  return QStringLiteral(LARKVANE_RESOURCE_DIR);
}

void UninstallerWindow::_setup_window() {
  setWindowTitle(text_of(loc, "window_title"));
  setFixedSize(550, 420);
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  _set_window_icon();
}

void UninstallerWindow::_set_window_icon() {
  const QString separator(QChar(platform::SEPARATOR));
  const QString resources = resource_folder();
  const QString resource_separator = resources.startsWith(':') ? "/" : separator;
  const QString candidates[] = {
      install_path + separator + "icons" + separator + "app_icon.ico",
      install_path + separator + "icons" + separator + "app_icon.png",
      resources + resource_separator + "icons/uninstall_icon.ico",
      resources + resource_separator + "icons/app_icon.ico",
  };
  for (const QString& candidate : candidates) {
    if (QFile::exists(candidate)) {
      setWindowIcon(QIcon(candidate));
      return;
    }
  }
}

void UninstallerWindow::_setup_ui() {
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pages_stack = new QStackedWidget;
  pages_stack->setObjectName("pagesStack");
  welcome_page = new WelcomePage(loc, install_path);
  progress_page = new ProgressPage(loc);
  complete_page = new CompletePage(loc);
  pages_stack->addWidget(welcome_page);
  pages_stack->addWidget(progress_page);
  pages_stack->addWidget(complete_page);
  layout->addWidget(pages_stack, 1);
  layout->addWidget(_make_bottom_bar());
  setCentralWidget(central);
  // The visual order: the check box, then Cancel, then the accent button.
  setTabOrder(welcome_page->settings_check, cancel_btn);
  setTabOrder(cancel_btn, action_btn);
}

QWidget* UninstallerWindow::_make_bottom_bar() {
  auto* bar = new QFrame;
  bar->setObjectName("bottomFrame");
  bar->setFixedHeight(70);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(30, 15, 30, 15);

  cancel_btn = new QPushButton(text_of(loc, "btn_cancel"));
  cancel_btn->setObjectName("cancelButton");
  cancel_btn->setMinimumWidth(100);
  connect(cancel_btn, &QPushButton::clicked, this, &UninstallerWindow::_on_cancel);

  author_label = make_label(loc, "author_credit", "authorCredit");

  action_btn = new QPushButton(text_of(loc, "btn_uninstall"));
  action_btn->setMinimumWidth(120);
  action_btn->setObjectName("accentButton");
  connect(action_btn, &QPushButton::clicked, this, &UninstallerWindow::_on_action);

  layout->addWidget(cancel_btn);
  layout->addWidget(author_label);
  layout->addStretch();
  layout->addWidget(action_btn);
  return bar;
}

void UninstallerWindow::_load_styles() {
  // Under high contrast the user's own colours apply: every colour comes from the system.
  setStyleSheet(
      look::build_style_sheet(contrast.on ? look::system_palette() : look::palette_for(is_dark)));
  welcome_page->settings_check->set_tick_from_palette(contrast.on);
}

void UninstallerWindow::_update_navigation() {
  pages_stack->setCurrentIndex(current_page);
  switch (current_page) {
    case 0:
      cancel_btn->setText(text_of(loc, "btn_cancel"));
      cancel_btn->setVisible(true);
      action_btn->setText(text_of(loc, "btn_uninstall"));
      action_btn->setAccessibleDescription(text_of(loc, "a11y_uninstall_desc"));
      action_btn->setEnabled(true);
      action_btn->setVisible(true);
      author_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      break;
    case 1:
      cancel_btn->setVisible(false);
      action_btn->setVisible(false);
      author_label->setAlignment(Qt::AlignCenter);
      break;
    case 2:
      cancel_btn->setVisible(false);
      action_btn->setVisible(true);
      action_btn->setText(text_of(loc, "btn_close"));
      action_btn->setAccessibleDescription(text_of(loc, "a11y_close_desc"));
      action_btn->setEnabled(true);
      // Moved here, the button is read out, and Enter or Space finishes.
      action_btn->setFocus(Qt::OtherFocusReason);
      author_label->setAlignment(Qt::AlignCenter);
      break;
    default:
      break;
  }
}

void UninstallerWindow::_on_cancel() { close(); }

void UninstallerWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape && current_page == 0) {
    _on_cancel();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (focused != nullptr && focused->window() == this && focused->isVisible() &&
        focused->isEnabled()) {
      focused->click();
      return;
    }
    if (action_btn->isVisible() && action_btn->isEnabled()) {
      action_btn->click();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}

void UninstallerWindow::_on_action() {
  if (current_page == 0) {
    _start_uninstall();
  } else if (current_page == 2) {
    _finish_and_cleanup();
  }
}

bool UninstallerWindow::_show_confirm_dialog(const QString& title, const ShownText& text) {
  QMessageBox box(this);
  box.setObjectName("confirmDialog");
  box.setWindowTitle(title);
  box.setTextFormat(text.format);
  box.setText(text.text);
  box.setAccessibleName(title);
  box.setAccessibleDescription(plain_text(text));
  box.setIcon(QMessageBox::Warning);
  QPushButton* yes = box.addButton(text_of(loc, "btn_yes"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(text_of(loc, "btn_no"), QMessageBox::NoRole);
  yes->setObjectName("confirmYes");
  no->setObjectName("confirmNo");
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void UninstallerWindow::_start_uninstall() {
  const ShownText text = text_with_path(text_of(loc, "confirm_text") + "\n\n", install_path);
  if (!_show_confirm_dialog(text_of(loc, "confirm_title"), text)) return;

  is_uninstalling = true;
  current_page = 1;
  _update_navigation();

  _release_worker();
  worker = new UninstallWorker(install_path, welcome_page->get_remove_settings(), &loc);
  connect(worker, &UninstallWorker::progress, this, &UninstallerWindow::_on_progress,
          Qt::QueuedConnection);
  connect(worker, &UninstallWorker::finished, this, &UninstallerWindow::_on_finished,
          Qt::QueuedConnection);
  connect(worker, &UninstallWorker::leftovers_found, this, &UninstallerWindow::_on_leftovers,
          Qt::QueuedConnection);
  complete_page->show_leftovers({}, {});  // an earlier attempt's list is not this one's
  worker->start();
  _hold_session_end();
}

void UninstallerWindow::_release_worker() {
  if (worker == nullptr) return;
  // A worker that has sent its outcome may still be leaving its thread; never destroy it first.
  worker->wait();
  delete worker;
  worker = nullptr;
}

void UninstallerWindow::_on_progress(int value, const QString& message) {
  progress_page->set_progress(value, message);
}

void UninstallerWindow::_on_leftovers(const Leftovers& leftovers) {
  // The log's full path, as the user would look for it, whatever the current folder is later.
  const QString log_path = QDir::toNativeSeparators(
      QFileInfo(QString::fromStdString(logging::log_file_path())).absoluteFilePath());
  complete_page->show_leftovers(leftovers, log_path);
}

void UninstallerWindow::_on_finished(bool success, const QString& message) {
  is_uninstalling = false;
  _release_session_end();
  if (window_destroyed_outside_) {
    current_page = success ? 2 : 0;
    _end_without_window();
    return;
  }
  if (success) {
    current_page = 2;
    _update_navigation();
    return;
  }
  QMessageBox::critical(this, text_of(loc, "error_title"), message);
  current_page = 0;
  _update_navigation();
}

void UninstallerWindow::_finish_and_cleanup() {
  _run_finishing_steps();
  close();
}

// Once, whether the Close button or the title bar closes the finished wizard; the same
// finishing as the quiet mode and the console program: clean-up, then self-delete.
void UninstallerWindow::_run_finishing_steps() {
  if (finishing_ran_) return;
  finishing_ran_ = true;
  finishing::finish_uninstall(install_path.toStdString());
}

void UninstallerWindow::_cleanup_all_temp_files() { finishing::_cleanup_all_temp_files(); }

void UninstallerWindow::_create_self_delete_script() {
  finishing::_create_self_delete_script(install_path.toStdString());
}

void UninstallerWindow::closeEvent(QCloseEvent* event) {
  if (is_uninstalling) {
    event->ignore();
    return;
  }
  // A person who closes a finished wizard by its title bar or Alt+F4 means what Close means;
  // without the finishing steps the uninstaller's own file and the temporary files would stay.
  if (current_page == 2) _run_finishing_steps();
  event->accept();
}

// Windows asks before a log-off or shutdown: while files are being removed the answer is no,
// with a reason Windows shows. If the session ends all the same, the log says where the
// uninstall stopped.
void UninstallerWindow::_watch_session_end() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr) return;
  destroy_watch_ = std::make_unique<ForeignDestroyWatch>(*this);
  application->installNativeEventFilter(destroy_watch_.get());
  connect(application, &QGuiApplication::commitDataRequest, this,
          &UninstallerWindow::_on_commit_data_request, Qt::DirectConnection);
  connect(application, &QCoreApplication::aboutToQuit, this, &UninstallerWindow::_on_about_to_quit,
          Qt::DirectConnection);
}

// Nobody can see or close the window any more: end as soon as no run is under way, as closing
// would, so that a finished uninstall still gets its finishing steps.
void UninstallerWindow::_on_window_destroyed_outside() {
  if (window_destroyed_outside_) return;
  window_destroyed_outside_ = true;
  logging::warning("Окно уничтожено извне; программа завершится, когда удаление закончится");
  if (!is_uninstalling) _end_without_window();
}

void UninstallerWindow::_end_without_window() {
  close();
  QCoreApplication::quit();
}

void UninstallerWindow::_on_commit_data_request(QSessionManager& manager) {
  if (is_uninstalling) manager.cancel();
}

void UninstallerWindow::_on_about_to_quit() {
  if (is_uninstalling) logging::write_exit_warning();
}

void UninstallerWindow::_hold_session_end() {
  if (!platform::services().windows_present()) return;
  try {
    platform::services().shutdown_block_reason_create(static_cast<std::uintptr_t>(winId()),
                                                      loc.tr("shutdown_block_reason"));
    session_end_held_ = true;
  } catch (const std::exception& failure) {
    logging::debug(std::string("Причина запрета завершения сеанса не задана: ") + failure.what());
  }
}

void UninstallerWindow::_release_session_end() {
  if (!session_end_held_) return;
  session_end_held_ = false;
  try {
    platform::services().shutdown_block_reason_destroy(static_cast<std::uintptr_t>(winId()));
  } catch (const std::exception& failure) {
    logging::debug(std::string("Причина запрета завершения сеанса не снята: ") + failure.what());
  }
}

void UninstallerWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  _apply_mica();
}

void UninstallerWindow::_apply_mica() {
  if (contrast.on) return;  // the high-contrast theme's own plain colours stay
  try {
    const auto hwnd = static_cast<std::uintptr_t>(winId());
    MicaEffect::apply(hwnd, is_dark);
    logging::info(std::string("Применён эффект прозрачности (dark=") +
                  (is_dark ? "True" : "False") + ")");
  } catch (const std::exception& failure) {
    logging::warning(std::string("Не удалось применить Mica/Acrylic: ") + failure.what());
  }
}

}  // namespace larkvane
