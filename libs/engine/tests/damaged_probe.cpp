// Opens one file as the application does and prints what a person sees of it:
// the page texts (pages ended by a form feed) on standard output, the repair
// log and the page count on standard error, and, when a folder is given, each
// page drawn at 72 dpi as a binary PPM (page-1.ppm, page-2.ppm, ...).
// Used by scripts/damaged_table.py; not a test.
//
//   engine_damaged_probe FILE [--password P] [--images DIR]

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <fmt/core.h>

#include "engine/session.hpp"
#include "render/renderer.hpp"
#include "session_state.hpp"

using namespace quillet;

namespace {

std::optional<render::RenderResult> wait_for(render::Renderer& renderer, std::vector<render::RenderRequest> wanted,
                                             const render::RenderRequest& request) {
  renderer.submit(std::move(wanted));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    while (auto result = renderer.poll()) {
      if (result->request == request) return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

void write_ppm(const std::string& path, const render::RenderResult& result) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << result.width << " " << result.height << "\n255\n";
  const uint8_t* px = reinterpret_cast<const uint8_t*>(result.pixels.data());
  for (size_t i = 0; i < static_cast<size_t>(result.width) * result.height; ++i) {
    out.put(static_cast<char>(px[i * 4])).put(static_cast<char>(px[i * 4 + 1])).put(static_cast<char>(px[i * 4 + 2]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: engine_damaged_probe FILE [--password P] [--images DIR]\n";
    return 2;
  }
  std::optional<std::string> password, images;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--password") password = argv[i + 1];
    if (key == "--images") images = argv[i + 1];
  }
  std::ifstream in(argv[1], std::ios::binary);
  auto bytes = std::make_shared<const cos::Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

  engine::Session engine;
  auto id = engine.open("probe.pdf", std::nullopt, bytes, password);
  if (!id) {
    std::cerr << "open failed: " << id.error().text() << "\n";
    return 1;
  }
  engine::SessionState* state = engine::SessionAccess::state(engine, *id);
  if (state->editable && state->editable->document.repairs) {
    for (const std::string& note : *state->editable->document.repairs) std::cerr << "repair: " << note << "\n";
  }
  const uint64_t pages = state->report.pages.size();
  std::cerr << "pages: " << pages << "\n";
  for (uint64_t page = 0; page < pages; ++page) {
    render::RenderRequest text_request;
    text_request.page = page;
    text_request.kind = render::RenderKind::Text;
    auto text = wait_for(*state->renderer, {text_request}, text_request);
    if (text && text->text) std::cout << text->text->text();
    std::cout << '\f';
    if (images) {
      render::RenderRequest pixels;
      pixels.page = page;
      pixels.scale = 1;
      auto drawn = wait_for(*state->renderer, {pixels}, pixels);
      if (drawn && drawn->has_image()) write_ppm(fmt::format("{}/page-{}.ppm", *images, page + 1), *drawn);
    }
  }
  std::cout.flush();
  return 0;
}
