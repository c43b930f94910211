// An uninstall killed outright (SIGKILL) at twenty points of its file pass, then run again to
// completion, leaves what a single uninterrupted run leaves: everything gone but the spared
// uninstaller, nothing outside the install folder touched, and a log of whole records.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/sandbox.h"

extern char** environ;

namespace {

using testing_support::Sandbox;

constexpr int FILES = 10'500;  // 21 file reports: at files 0, 500, ..., 10000

struct Outcome {
  bool killed = false;
  int exit_code = -1;
  std::string output;
};

// Runs the driver with the test's environment (the sandbox's TEMP, USERPROFILE, ...).
Outcome run_driver(const std::string& install, int kill_at, const std::string& output_file) {
  const std::string driver = LARKVANE_CRASH_DRIVER;
  const std::string kill_text = std::to_string(kill_at);
  std::vector<char*> argv{const_cast<char*>(driver.c_str()), const_cast<char*>(install.c_str()),
                          const_cast<char*>(kill_text.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, driver.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Outcome outcome;
  if (spawned != 0) return outcome;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  std::ifstream in(output_file);
  std::stringstream text;
  text << in.rdbuf();
  outcome.output = text.str();
  return outcome;
}

// A product spread over the places the engine clears, with a link to the canary inside the
// install folder.
void install_product(const Sandbox& box) {
  namespace fs = std::filesystem;
  box.file("install/Uninstall.exe", "self");
  for (int i = 0; i < FILES; ++i) {
    const std::string folder =
        box.path("install/d" + std::to_string(i / 700) + "/s" + std::to_string(i % 3));
    if (i % 700 < 3) fs::create_directories(folder);
    const std::string file = folder + "/f" + std::to_string(i);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << file;
    close(fd);
  }
  box.folder("install/empty/deeper");
  fs::create_directory_symlink(box.canary(), box.path("install/to-canary"));
  box.file("profile/Desktop/Larkvane.lnk");
  box.file("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane/Larkvane.lnk");
  box.file("profile/AppData/Roaming/Larkvane/settings.json");
  box.file("profile/AppData/Local/Larkvane/cache/x.bin");
}

// Every line of the log is a record's first line or one of the detail lines that follow an
// escaped failure; every line ends in CR LF, the last one included.
void expect_whole_records(const std::string& log) {
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  const std::regex first_line(
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - (DEBUG|INFO|WARNING|ERROR) - .*)");
  const std::regex detail_line(R"(  (where|kind|text): .*)");
  std::size_t at = 0;
  int lines = 0;
  while (at < log.size()) {
    const std::size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without CR LF at byte " << at;
    const std::string line = log.substr(at, end - at);
    ASSERT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_TRUE(std::regex_match(line, first_line) || std::regex_match(line, detail_line))
        << "not a whole record: " << line;
    at = end + 2;
    ++lines;
  }
  EXPECT_GT(lines, 0);
}

}  // namespace

TEST(CrashSafety, KilledAtTwentyPointsOfTheFilePassThenFinished) {
  for (int kill_at = 1; kill_at <= 20; ++kill_at) {
    SCOPED_TRACE("killed at file report " + std::to_string(kill_at));
    Sandbox box("crash");
    install_product(box);
    const std::string output = box.path("driver.out");

    const Outcome killed = run_driver(box.install(), kill_at, output);
    ASSERT_TRUE(killed.killed) << killed.output;
    EXPECT_TRUE(box.exists("install/Uninstall.exe"));
    EXPECT_TRUE(box.canary_intact());

    const Outcome finished = run_driver(box.install(), 0, output);
    ASSERT_FALSE(finished.killed);
    EXPECT_EQ(finished.exit_code, 0) << finished.output;
    EXPECT_NE(finished.output.find("finished 1 "), std::string::npos) << finished.output;

    EXPECT_EQ(box.listing("install"), std::vector<std::string>{"Uninstall.exe"});
    EXPECT_TRUE(box.canary_intact());
    EXPECT_FALSE(box.exists("profile/Desktop/Larkvane.lnk"));
    EXPECT_FALSE(
        box.exists("profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Larkvane"));
    EXPECT_FALSE(box.exists("profile/AppData/Roaming/Larkvane"));
    EXPECT_FALSE(box.exists("profile/AppData/Local/Larkvane"));

    std::ifstream in(box.path("temp/Larkvane_Uninstaller.log"), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    expect_whole_records(log.str());
    // Two runs, each opening with the banner: the killed run's records end wherever it died.
    const std::string banner = " - INFO - === Лог деинсталлятора Larkvane ===\r\n";
    std::size_t banners = 0;
    for (std::size_t at = log.str().find(banner); at != std::string::npos;
         at = log.str().find(banner, at + 1)) {
      ++banners;
    }
    EXPECT_EQ(banners, 2u);
    EXPECT_NE(log.str().find("Файлов для удаления: " + std::to_string(FILES)), std::string::npos);
  }
}
