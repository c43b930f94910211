// Benchmark driver for the file-removal stage.
//
//   remove_files_bench make-tree DIR  builds DIR with 10 x 10 x 10 folders of 100 files each
//   remove_files_bench remove DIR     runs the file-removal stage on DIR
//   remove_files_bench idle DIR       does everything `remove` does except the stage, so that its
//                                     peak memory is the baseline of the stage's own
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"

namespace {

constexpr int FANOUT = 10;  // folders per level, three levels deep
constexpr int FILES_PER_FOLDER = 100;

bool make_folder(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

int make_tree(const std::string& root) {
  static const char content[] = "larkvane bench payload\n";
  if (!make_folder(root)) return std::perror(root.c_str()), 1;
  for (int a = 0; a < FANOUT; ++a) {
    const std::string level1 = root + "/runtime_" + std::to_string(a);
    make_folder(level1);
    for (int b = 0; b < FANOUT; ++b) {
      const std::string level2 = level1 + "/package_" + std::to_string(b);
      make_folder(level2);
      for (int c = 0; c < FANOUT; ++c) {
        const std::string level3 = level2 + "/module_" + std::to_string(c);
        if (!make_folder(level3)) return std::perror(level3.c_str()), 1;
        for (int f = 0; f < FILES_PER_FOLDER; ++f) {
          const std::string file = level3 + "/resource_" + std::to_string(f) + ".dat";
          const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd < 0 || write(fd, content, sizeof content - 1) < 0) {
            return std::perror(file.c_str()), 1;
          }
          close(fd);
        }
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s make-tree|remove|idle DIR\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string root = argv[2];
  if (mode == "make-tree") return make_tree(root);

  const larkvane::Localization loc("en");
  int reports = 0;
  larkvane::UninstallEngine engine(root, false, loc,
                                   {[&](int, const std::string&) { ++reports; }, {}});
  if (mode == "idle") return 0;
  if (mode != "remove") return 2;
  engine._remove_files();
  return reports > 0 ? 0 : 1;
}
