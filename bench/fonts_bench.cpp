// The interface font atlas for Simplified Chinese: installing the fonts with
// the system's fallbacks (fontconfig) and rebuilding the atlas with the
// 3,755 characters of GB 2312's first level standing in for a zh-hans
// catalog, at the four families' body size and a heading size.

#include <imgui.h>
#include <unicode/ucnv.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app-ui/interface_fonts.hpp"
#include "common.hpp"

using namespace quillet;

namespace {

// GB 2312 level 1 (rows 16 to 55), decoded with ICU.
std::string gb2312_level1() {
  std::string bytes;
  for (int row = 0xB0; row <= 0xD7; ++row) {
    for (int col = 0xA1; col <= 0xFE; ++col) {
      if (row == 0xD7 && col > 0xF9) break;
      bytes.push_back(static_cast<char>(row));
      bytes.push_back(static_cast<char>(col));
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* gb = ucnv_open("GB2312", &status);
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  std::string out(bytes.size() * 2 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  ucnv_convertEx(utf8, gb, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), nullptr, nullptr,
                 nullptr, nullptr, true, true, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(target - out.data()) : 0);
  ucnv_close(gb);
  ucnv_close(utf8);
  return out;
}

}  // namespace

int main() {
  const std::string catalog = gb2312_level1();
  ImGui::CreateContext();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;

  const double install = bench::time_seconds([&] {
    ui::theme::interface_fonts().install(ui::theme::install_fonts(ui::FallbackVariant::SimplifiedChinese),
                                         ui::FallbackVariant::SimplifiedChinese);
  });
  ui::theme::InterfaceFonts& fonts = ui::theme::interface_fonts();
  fonts.set_catalog_text(catalog);
  for (auto family : {ui::theme::kProportional, ui::theme::kMonospace, ui::theme::kMedium, ui::theme::kSemibold}) {
    fonts.font(family, ui::theme::kDefaultFontSize);
  }
  fonts.font(ui::theme::kSemibold, 18);

  const int kRuns = 3;
  double rebuild = 0;
  for (int i = 0; i < kRuns; ++i) {
    rebuild += bench::time_seconds([&] {
      fonts.rebuild();
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
    });
  }
  rebuild /= kRuns;
  std::printf("faces %zu, proportional family %zu faces, baked characters %zu, fonts %d, texture %dx%d\n",
              fonts.definitions().faces.size(), fonts.definitions().family(ui::theme::kProportional).size(),
              fonts.baked_characters().size(), atlas->Fonts.Size, atlas->TexWidth, atlas->TexHeight);
  std::printf("install_fonts (zh-hans, first in the process): %.1f ms\n", install * 1e3);
  std::printf("zh-hans atlas rebuild (5 fonts): %.1f ms\n", rebuild * 1e3);
  ImGui::DestroyContext();
  return 0;
}
