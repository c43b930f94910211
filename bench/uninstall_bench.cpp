// Benchmark driver for a whole uninstall without the window.
//
//   uninstall_bench sandbox DIR FILES  builds a sandbox (see bench_tree.h) with FILES files
//   uninstall_bench tree DIR FILES     builds the installation tree alone (rm -rf's copy)
//   uninstall_bench run INSTALL        the engine's whole run over INSTALL: all five stages,
//                                      settings on, the log set up as the program sets it up at
//                                      load; prints the run's own seconds and notifications
//
// The environment (TEMP, USERPROFILE, APPDATA, LOCALAPPDATA) is the caller's: bench/run points
// it into the sandbox.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_tree.h"
#include "installer/localization.h"
#include "installer/log.h"
#include "installer/removal/uninstall_engine.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s sandbox|tree DIR FILES | run INSTALL\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "sandbox" || mode == "tree") {
    if (argc != 4) return 2;
    const long files = std::strtol(argv[3], nullptr, 10);
    return (mode == "sandbox" ? bench::make_sandbox(path, files) : bench::make_tree(path, files))
               ? 0
               : 1;
  }
  if (mode != "run") return 2;

  logging::configure_at_load();
  const auto start = std::chrono::steady_clock::now();
  const larkvane::Localization loc;
  int notifications = 0;
  bool succeeded = false;
  larkvane::UninstallEngine engine(
      path, true, loc,
      {[&](int, const std::string&) { ++notifications; },
       [&](bool success, const std::string&) { succeeded = success; }});
  engine.run();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("seconds %.6f notifications %d\n", elapsed.count(), notifications);
  return succeeded ? 0 : 1;
}
