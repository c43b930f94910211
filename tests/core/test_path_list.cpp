// The path list keeps each run of paths in one subfolder with that subfolder once: whatever the
// runs, every path must come back exactly as added, and the longest-first order must be the one
// that sorting the full paths themselves gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/removal/path_list.h"
#include "installer/windows_platform.h"

namespace {

std::size_t code_points(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Paths below `folder`, written relative to it.
struct Case {
  const char* name;
  std::string folder;
  std::vector<std::string> below;
};

TEST(PathList, GivesBackEveryPathAndOrdersThemAsTheirFullLengthsDo) {
  const Case cases[] = {
      {"files in the folder itself", "/opt/app", {"a", "bb", "c"}},
      {"folder given with its separator", "/opt/app/", {"x/y", "z"}},
      {"the root", "/", {"etc", "a/b/c", "a/b/d", "e"}},
      {"a subfolder that comes back after another",
       "/p",
       {"one/a", "one/b", "two/a", "one/c", "a", "one/dd"}},
      {"Cyrillic names count as characters, not bytes",
       "/p",
       {"папка/файл", "folder/fileabcd", "папка/ab", "abcdefghijkl"}},
      {"both separators and empty names", "/app", {"sub\\f", "sub\\\\g", "sub/h", "i"}},
      {"equal lengths keep their order", "/q", {"ab/c", "a/cd", "abc/", "abcd"}},
      {"one path added twice", "/q", {"d/e", "d/e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (const std::string& name : c.below) paths.push_back(platform::join(c.folder, name));
    larkvane::PathList list(c.folder);
    for (const std::string& path : paths) list.add(path);
    ASSERT_EQ(list.size(), paths.size());
    std::string out;
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(list.full_path(i, out), paths[i]);

    std::vector<std::uint32_t> expected(paths.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
      return code_points(paths[a]) > code_points(paths[b]);
    });
    EXPECT_EQ(list.longest_first(), expected);
  }
}

TEST(PathList, RefusesAPathOutsideItsFolder) {
  larkvane::PathList list("/opt/app");
  EXPECT_THROW(list.add("/opt/application/a"), std::invalid_argument);
  EXPECT_TRUE(list.empty());
}

}  // namespace
