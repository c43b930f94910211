// Runs one uninstall attempt over the install folder named on the command line, with the
// Windows services faked, and kills itself with SIGKILL at the k-th file progress report
// (0: never). The environment (TEMP, USERPROFILE, APPDATA, LOCALAPPDATA) comes from the test.
// Exit status: 0 after a successful attempt, 1 after a failed one, 2 on bad usage.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "installer/localization.h"
#include "installer/log.h"
#include "installer/removal/uninstall_engine.h"
#include "support/fake_platform.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string install_path = argv[1];
  const long kill_at = std::strtol(argv[2], nullptr, 10);

  testing_support::ScopedFake scope;
  logging::configure_at_load();
  const larkvane::Localization loc("en");
  long file_reports = 0;
  bool succeeded = false;
  larkvane::UninstallEngine engine(install_path, true, loc,
                                   {[&](int, const std::string& text) {
                                      if (text.rfind("Removing files... (", 0) != 0) return;
                                      if (++file_reports == kill_at) std::raise(SIGKILL);
                                    },
                                    [&](bool success, const std::string& text) {
                                      succeeded = success;
                                      std::printf("finished %d %s\n", success ? 1 : 0,
                                                  text.c_str());
                                    }});
  engine.run();
  std::printf("file reports %ld\n", file_reports);
  return succeeded ? 0 : 1;
}
