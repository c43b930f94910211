// A library that loses its display ends the process with exit(): the log still says that the
// uninstall was cut short, and where.
#include <gtest/gtest.h>

#include <cstdlib>

#include "installer/log.h"
#include "support/fake_platform.h"
#include "support/sandbox.h"

TEST(ExitWarningDeathTest, AnExitMidRunWritesItBeforeTheProcessGoes) {
  testing_support::Sandbox box("exit");
  const std::string path = box.path("temp/exit.log");
  EXPECT_EXIT(
      {
        testing_support::ScopedFake scope;
        logging::clear_sinks();
        logging::add_sink(logging::open_file_sink(path));
        logging::set_exit_warning("Удаление прервано: процесс завершается на этапе _remove_files");
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(testing_support::read_bytes(path),
            "2025-03-07 09:05:02,041 - WARNING - Удаление прервано: процесс завершается на этапе "
            "_remove_files\r\n");
}
