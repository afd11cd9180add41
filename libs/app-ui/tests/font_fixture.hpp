#pragma once
// Shared pieces of the interface font tests: environment overrides, the
// system's font files used as fixtures, a Windows Fonts folder made of them,
// and font collections assembled from single fonts.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/corpus.hpp"

namespace font_fixture {

namespace fs = std::filesystem;

// Sets (or unsets, for nullopt) environment variables for its lifetime.
class Env {
 public:
  Env(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      set(name, value);
    }
  }
  ~Env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set(it->first, it->second);
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

inline const fs::path kNoto = "/usr/share/fonts/truetype/noto";
inline const fs::path kNotoArabic = kNoto / "NotoSansArabic-Regular.ttf";
inline const fs::path kNotoDevanagari = kNoto / "NotoSansDevanagari-Regular.ttf";
inline const fs::path kNotoTelugu = kNoto / "NotoSansTelugu-Regular.ttf";
inline const fs::path kNotoHebrew = kNoto / "NotoSansHebrew-Regular.ttf";
inline const fs::path kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline const fs::path kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

inline bool have_system_fonts() {
  for (const fs::path& p : {kNotoArabic, kNotoDevanagari, kNotoTelugu, kNotoHebrew, kNotoCjk, kLiberationSans}) {
    if (!fs::exists(p)) return false;
  }
  return true;
}

// A Windows folder whose Fonts folder holds some of the candidate files:
// Devanagari as "Nirmala.ttf", a folder named "Nirmala.ttc", Telugu as
// "gautami.ttf", a text file as "segoeui.ttf", Liberation Sans (Latin and
// Hebrew) as "arial.ttf", Arabic as "tahoma.ttf". No Chinese, Korean,
// Sinhala or Tamil face.
struct WindowsFolder {
  quillet::testsupport::TempDir dir{"quillet-winfonts"};
  fs::path fonts() const { return dir.path() / "Fonts"; }
  explicit WindowsFolder(bool with_arial = true) {
    fs::create_directories(fonts() / "Nirmala.ttc");
    fs::copy_file(kNotoDevanagari, fonts() / "Nirmala.ttf");
    fs::copy_file(kNotoTelugu, fonts() / "gautami.ttf");
    quillet::testsupport::write_file(fonts() / "segoeui.ttf", "not a font at all, only words\n");
    if (with_arial) fs::copy_file(kLiberationSans, fonts() / "arial.ttf");
    fs::copy_file(kNotoArabic, fonts() / "tahoma.ttf");
  }
};

inline uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
inline void put32(std::string& b, size_t at, uint32_t v) {
  b[at] = char(v >> 24);
  b[at + 1] = char(v >> 16);
  b[at + 2] = char(v >> 8);
  b[at + 3] = char(v);
}

// A TrueType collection whose member i is members[i] (single fonts, whole
// files); each font's table offsets are moved to where it lands.
inline std::string collection(const std::vector<const std::string*>& members) {
  const size_t header = 12 + 4 * members.size();
  std::string out(header, '\0');
  out.replace(0, 4, "ttcf");
  put32(out, 4, 0x00010000);
  put32(out, 8, static_cast<uint32_t>(members.size()));
  std::vector<std::pair<const std::string*, size_t>> placed;  // distinct fonts and their offsets
  for (size_t i = 0; i < members.size(); ++i) {
    size_t at = 0;
    for (const auto& [font, offset] : placed) {
      if (font == members[i]) at = offset;
    }
    if (at == 0) {
      while (out.size() % 4) out.push_back('\0');
      at = out.size();
      std::string font = *members[i];
      const uint32_t tables = (uint32_t(uint8_t(font[4])) << 8) | uint8_t(font[5]);
      for (uint32_t t = 0; t < tables; ++t) {
        const size_t record = 12 + 16 * t;
        put32(font, record + 8, be32(font, record + 8) + static_cast<uint32_t>(at));
      }
      out += font;
      placed.emplace_back(members[i], at);
    }
    put32(out, 12 + 4 * i, static_cast<uint32_t>(at));
  }
  return out;
}

// Ends the process with status 0 when the check finds nothing, else with
// status 1 and its text on the error output.
[[noreturn]] inline void exit_with(const std::function<std::string()>& check) {
  const std::string problem = check();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s", problem.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  std::_Exit(0);
}

}  // namespace font_fixture

// Runs the check in a new process, for what is resolved once per process
// (the system slots); set death_test_style to "threadsafe" first.
#define EXPECT_IN_FRESH_PROCESS(check) \
  EXPECT_EXIT(font_fixture::exit_with(check), ::testing::ExitedWithCode(0), "")
