// Benchmark driver for the file-removal stage.
//
//   remove_files_bench make-tree DIR [FILES]  builds DIR with FILES files (100,000 by default),
//                                     100 a folder, in folders three levels deep (10 x 10 x 10
//                                     for 100,000)
//   remove_files_bench remove DIR     runs the file-removal stage on DIR
//   remove_files_bench idle DIR       does everything `remove` does except the stage, so that its
//                                     peak memory is the baseline of the stage's own
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/localization.h"
#include "installer/removal/uninstall_engine.h"

namespace {

constexpr int FILES_PER_FOLDER = 100;

// 100 files a folder in folders three levels deep: `files` / 100 folders at the third level,
// ten to a folder at the second and third.
int make_tree(const std::string& root, int files) {
  namespace fs = std::filesystem;
  static const char content[] = "larkvane bench payload\n";
  const int leaves = (files + FILES_PER_FOLDER - 1) / FILES_PER_FOLDER;
  int made = 0;
  for (int leaf = 0; leaf < leaves; ++leaf) {
    const fs::path folder = fs::path(root) / ("runtime_" + std::to_string(leaf / 100)) /
                            ("package_" + std::to_string(leaf / 10 % 10)) /
                            ("module_" + std::to_string(leaf % 10));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
      return std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), error.message().c_str()), 1;
    for (int f = 0; f < FILES_PER_FOLDER && made < files; ++f, ++made) {
      const fs::path file = folder / ("resource_" + std::to_string(f) + ".dat");
      std::ofstream out(file, std::ios::binary);
      out << content;
      if (!out) return std::fprintf(stderr, "%s: cannot write\n", file.string().c_str()), 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s make-tree|remove|idle DIR [FILES]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string root = argv[2];
  if (mode == "make-tree") return make_tree(root, argc == 4 ? std::atoi(argv[3]) : 100000);

  const larkvane::Localization loc("en");
  int reports = 0;
  larkvane::UninstallEngine engine(root, false, loc,
                                   {[&](int, const std::string&) { ++reports; }, {}});
  if (mode == "idle") return 0;
  if (mode != "remove") return 2;
  engine._remove_files();
  return reports > 0 ? 0 : 1;
}
