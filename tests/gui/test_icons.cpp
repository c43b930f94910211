// The program's icons: the embedded copies the packaged program serves from ":/", the same files
// in the source tree that a development run uses, the PNG set beside them, and the window's
// icon search picking the first candidate that exists.
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QtTest>
#include <memory>

#include "installer/uninstaller/uninstaller_window.h"
#include "support/fake_platform.h"
#include "support/sandbox.h"

using larkvane::UninstallerWindow;
using testing_support::Sandbox;
using testing_support::ScopedFake;

namespace {

const QList<int> SIZES = {16, 24, 32, 48, 64, 128, 256};
const QColor ACCENT("#FF8C00");

bool near(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 &&
         qAbs(a.blue() - b.blue()) <= 8 && qAbs(a.alpha() - b.alpha()) <= 8;
}

// A point of the image, given on the 256-unit grid the icons are drawn on.
QColor at(const QImage& image, double x, double y) {
  return image.pixelColor(int(x * image.width() / 256), int(y * image.height() / 256));
}

// The left edge of the rounded square is plain accent at every size; the uninstall icon's
// badge is white off its minus, where the plain icon shows accent beside the wave. Gives what
// differs, or nothing.
QString design_fault(const QImage& image, bool badge) {
  const QColor edge = at(image, 26, 128);
  if (!near(edge, ACCENT)) return QString("edge %1 at %2 px").arg(edge.name()).arg(image.width());
  const bool small = image.width() <= 24;
  const QColor badge_point = small ? at(image, 186, 215) : at(image, 194, 160);
  if (!near(badge_point, badge ? QColor(Qt::white) : ACCENT)) {
    return QString("badge point %1 at %2 px").arg(badge_point.name()).arg(image.width());
  }
  return {};
}

QImage icon_image(const QIcon& icon, int size) { return icon.pixmap(QSize(size, size)).toImage(); }

QString resource_dir() { return QStringLiteral(LARKVANE_RESOURCE_DIR); }

}  // namespace

class IconTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Asking the window for its resource folder registers the embedded files, as in the program.
    UninstallerWindow::resource_folder();
  }

  void init() { scope_ = std::make_unique<ScopedFake>(); }
  void cleanup() { scope_.reset(); }

  void icon_files_hold_every_size_of_the_design_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("badge");
    QTest::newRow("embedded uninstall icon") << ":/icons/uninstall_icon.ico" << true;
    QTest::newRow("embedded app icon") << ":/icons/app_icon.ico" << false;
    QTest::newRow("development uninstall icon")
        << resource_dir() + "/icons/uninstall_icon.ico" << true;
    QTest::newRow("development app icon") << resource_dir() + "/icons/app_icon.ico" << false;
  }
  void icon_files_hold_every_size_of_the_design() {
    QFETCH(QString, path);
    QFETCH(bool, badge);
    QVERIFY(QFile::exists(path));
    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    QList<int> sizes;
    for (const QSize& size : icon.availableSizes()) {
      QCOMPARE(size.width(), size.height());
      sizes << size.width();
    }
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, SIZES);
    for (int size : SIZES) {
      const QImage image = icon_image(icon, size);
      QCOMPARE(image.size(), QSize(size, size));
      const QString fault = design_fault(image, badge);
      QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
  }

  void png_set_matches_the_sizes() {
    for (const char* name : {"app_icon", "uninstall_icon"}) {
      for (int size : SIZES) {
        const QString path = QString("%1/icons/png/%2_%3.png").arg(resource_dir(), name).arg(size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        const QString fault = design_fault(image, QString(name) == "uninstall_icon");
        QVERIFY2(fault.isEmpty(), qPrintable(path + ": " + fault));
      }
    }
  }

  void resource_folder_follows_the_mode() {
    QCOMPARE(UninstallerWindow::resource_folder(), resource_dir());
    scope_->fake.packaged = true;
    QCOMPARE(UninstallerWindow::resource_folder(), QString(":"));
  }

  // The search order: the install path's ICO, its PNG, then the resource folder's uninstall
  // icon. Plain colours tell the install path's two candidates apart.
  void window_takes_the_first_icon_that_exists_data() {
    QTest::addColumn<QStringList>("install_files");
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<QString>("expected");
    QTest::newRow("install ico before png") << QStringList{"ico", "png"} << false << "red";
    QTest::newRow("install png") << QStringList{"png"} << false << "blue";
    QTest::newRow("install png, packaged") << QStringList{"png"} << true << "blue";
    QTest::newRow("none: development resource folder") << QStringList{} << false << "uninstall";
    QTest::newRow("none: embedded resources") << QStringList{} << true << "uninstall";
    QTest::newRow("unreadable ico still ends the search")
        << QStringList{"broken ico", "png"} << false << "none";
  }
  void window_takes_the_first_icon_that_exists() {
    QFETCH(QStringList, install_files);
    QFETCH(bool, packaged);
    QFETCH(QString, expected);
    scope_->fake.packaged = packaged;
    Sandbox box("icons");
    box.folder("install/icons");
    const QString icons = QString::fromStdString(box.path("install/icons"));
    const auto solid = [](const char* colour) {
      QImage image(32, 32, QImage::Format_ARGB32);
      image.fill(QColor(colour));
      return image;
    };
    if (install_files.contains("ico")) QVERIFY(solid("red").save(icons + "/app_icon.ico", "ICO"));
    if (install_files.contains("png")) QVERIFY(solid("blue").save(icons + "/app_icon.png", "PNG"));
    if (install_files.contains("broken ico")) box.file("install/icons/app_icon.ico", "not an icon");

    UninstallerWindow window(QString::fromStdString(box.install()));
    const QIcon icon = window.windowIcon();
    if (expected == "none") {
      QVERIFY(icon.pixmap(QSize(32, 32)).isNull());
    } else if (expected == "uninstall") {
      QCOMPARE(icon.availableSizes().size(), SIZES.size());
      const QString fault = design_fault(icon_image(icon, 64), true);
      QVERIFY2(fault.isEmpty(), qPrintable(fault));
    } else {
      QVERIFY(!icon.isNull());
      QCOMPARE(icon_image(icon, 32).pixelColor(16, 16), QColor(expected));
    }
  }

 private:
  std::unique_ptr<ScopedFake> scope_;
};

QTEST_MAIN(IconTest)
#include "test_icons.moc"
