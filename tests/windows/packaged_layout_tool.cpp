// Lays out, checks and removes the packaged installation of packaged_layout.h in the Wine prefix,
// for drivers of the real programs that are scripts rather than tests:
//   larkvane_packaged_layout.exe make PROGRAM...  lays it out with the programs copied in
//   larkvane_packaged_layout.exe check            lists what of the product stayed and which
//                                                 foreign item changed; exit 1 when any did
//   larkvane_packaged_layout.exe snapshot         every file, folder and the key, with sizes and
//                                                 times: equal snapshots, nothing changed
//   larkvane_packaged_layout.exe remove           removes everything the layout made
#include <exception>
#include <string>
#include <vector>

#include "installer/windows_platform.h"
#include "packaged_layout.h"

int main(int argc, char* argv[]) {
  try {
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    const std::string command = args.empty() ? "" : args[0];
    if (command == "make") {
      const auto layout = wine_layout::make_packaged_layout({args.begin() + 1, args.end()});
      platform::write_standard_output(layout.install + "\n");
      return 0;
    }
    if (command == "check") {
      const auto problems = wine_layout::problems_after_uninstall(wine_layout::locate());
      for (const std::string& problem : problems) platform::write_standard_output(problem + "\n");
      return problems.empty() ? 0 : 1;
    }
    if (command == "snapshot") {
      for (const std::string& line : wine_layout::snapshot(wine_layout::locate()))
        platform::write_standard_output(line + "\n");
      return 0;
    }
    if (command == "remove") {
      wine_layout::remove_packaged_layout(wine_layout::locate());
      return 0;
    }
    platform::write_standard_error(
        "usage: larkvane_packaged_layout make PROGRAM... | check | snapshot | remove\n");
    return 2;
  } catch (const std::exception& failure) {
    platform::write_standard_error(std::string(failure.what()) + "\n");
    return 1;
  }
}
