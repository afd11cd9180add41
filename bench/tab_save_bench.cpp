// Saving a tab through the application, next to what it is built from: the
// engine's save and its check of the bytes plus a write flushed to disk. The
// largest file of the folder that opens without a password, with one small
// change each round. Prints both medians and their ratio (at most 1.2 is the
// aim).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app-ui/app.hpp"
#include "common.hpp"
#include "engine/session.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;

bool write_flushed(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = bench::folder_from(argc, argv);
  auto files = bench::load_pdfs(folder);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.bytes->size() > b.bytes->size(); });
  const fs::path work = fs::temp_directory_path() / ("quillet-tab-save-" + std::to_string(::getpid()));
  fs::create_directories(work);
  for (const bench::PdfFile& file : files) {
    if (file.password) continue;
    const fs::path target = work / "doc.pdf";
    const fs::path plain = work / "plain.pdf";
    std::error_code ec;
    fs::copy_file(file.path, target, fs::copy_options::overwrite_existing, ec);
    if (ec) continue;
    // The corpus keeps its files read-only; the copy is the user's own.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    ui::App app;
    engine::Session& engine = app.documents.engine();
    auto id = app.documents.open("doc.pdf", target.string(), *file.bytes);
    if (!id) continue;
    ui::DocumentTab tab;
    tab.id = *id;
    app.tabs.push_back(tab);
    app.active_tab = 0;
    auto change = [&](int round) {
      return engine.apply_action(*id, engine::Action::SetInfoField{"Subject", "round " + std::to_string(round)})
          .has_value();
    };
    if (!change(0)) continue;
    std::vector<double> ours, parts;
    bool ok = true;
    for (int round = 1; round <= kRounds && ok; ++round) {
      // The engine's part: save, check, write and flush, without adopting.
      const auto a = std::chrono::steady_clock::now();
      auto bytes = engine.save_incremental(*id);
      ok = bytes && engine.verify_saved_bytes(*id, *bytes) && write_flushed(plain.string(), **bytes);
      const auto b = std::chrono::steady_clock::now();
      parts.push_back(std::chrono::duration<double, std::milli>(b - a).count());
      // The whole save of the tab.
      const auto c = std::chrono::steady_clock::now();
      ok = ok && app.save_tab(*id, target.string(), false);
      const auto d = std::chrono::steady_clock::now();
      ours.push_back(std::chrono::duration<double, std::milli>(d - c).count());
      ok = ok && change(round);
    }
    if (!ok) {
      std::printf("%s: the save failed (%s); trying the next file\n", file.relative.c_str(),
                  app.status.value_or("").c_str());
      continue;
    }
    const double whole = median(ours), engine_part = median(parts);
    std::printf("%s (%zu bytes), median of %d saves:\n", file.relative.c_str(), file.bytes->size(), kRounds);
    std::printf("  engine save + verify + fsynced write  %8.2f ms\n", engine_part);
    std::printf("  App::save_tab                          %8.2f ms\n", whole);
    std::printf("  ratio                                  %8.2f (aim: at most 1.2)\n", whole / engine_part);
    fs::remove_all(work, ec);
    return 0;
  }
  std::printf("no file of %s could be saved\n", folder.c_str());
  std::error_code ec;
  fs::remove_all(work, ec);
  return 1;
}
