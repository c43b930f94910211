// A child's command line split back by the rules of the Windows C runtime and
// CommandLineToArgvW gives the arguments it was built from. Input: the arguments separated by
// NUL bytes; the first is the program's path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "installer/windows_platform.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The program name is read without escapes: up to the closing quote when it starts with one,
// else up to the first blank or tab (CommandLineToArgvW's rule).
std::size_t split_program(std::string_view line, std::vector<std::string>& out) {
  std::size_t i = 0;
  std::string program;
  if (!line.empty() && line[0] == '"') {
    for (i = 1; i < line.size() && line[i] != '"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !is_blank(line[i]); ++i) program += line[i];
  }
  out.push_back(program);
  return i;
}

// The other arguments: 2n backslashes and a quote give n backslashes and open or close the
// quoted part; 2n+1 backslashes and a quote give n backslashes and a literal quote; other
// backslashes are literal; outside quotes a blank or tab ends the argument.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = split_program(line, args);
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes: a literal quote (C runtime since 2008)
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      arg.append(backslashes, '\\');
      if (i >= line.size() || (!quoted && is_blank(line[i]))) break;
      arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = input.find('\0', start);
    args.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The program is a file's full path, which never holds a double quote nor ends in a
  // separator; its name is read back literally.
  std::string& program = args[0];
  std::erase(program, '"');
  while (!program.empty() && (program.back() == '\\' || program.back() == '/')) program.pop_back();

  const std::string line = platform::build_command_line(args);
  if (line.find('\0') != std::string::npos) std::abort();
  if (split_command_line(line) != args) std::abort();
  return 0;
}
