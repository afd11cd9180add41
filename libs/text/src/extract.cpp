// The extraction of one page: the interpreter runs the page into a
// TextDevice, whose items are then put into reading order.

#include "text/text_device.hpp"

namespace quillet::text {
namespace {

// Hands the interpreter's glyphs and marked content to the device.
class DeviceListener final : public interpreter::PageListener {
 public:
  explicit DeviceListener(TextDevice& device) : device_(device) {}
  void draw_glyph(const interpreter::DrawnGlyph& glyph) override { device_.draw_glyph(glyph); }
  void begin_marked_content(const interpreter::MarkedContent& m) override {
    try {
      device_.begin_marked_content(m.tag, m.mcid, m.optional_content_group);
      if (m.actual_text) device_.begin_actual_text(*m.actual_text);
    } catch (...) {
    }
  }
  void end_marked_content() override {
    try {
      device_.end_marked_content();
    } catch (...) {
    }
  }

 private:
  TextDevice& device_;
};

// The item list of the thread's last page, emptied: a long document's pages
// reuse its room instead of growing a list glyph by glyph on every page.
// Lists past this many items are not kept.
constexpr size_t kKeptItemCapacity = 1 << 16;
thread_local std::vector<TextItem> t_spare_items;

// Hands the spare list to a device and takes it back, emptied, when the page
// is done (a nested extraction on the thread finds none and makes its own).
class SpareItems {
 public:
  explicit SpareItems(TextDevice& device) : device_(device) { device_.items().swap(t_spare_items); }
  ~SpareItems() {
    std::vector<TextItem>& items = device_.items();
    if (items.capacity() > kKeptItemCapacity || items.capacity() <= t_spare_items.capacity()) return;
    items.clear();
    items.swap(t_spare_items);
  }

 private:
  TextDevice& device_;
};

}  // namespace

std::expected<PageText, std::string> extract_page_text(const interpreter::ParsedDocument& doc, uint64_t page,
                                                       const interpreter::InterpreterSettings& settings,
                                                       const TextExclusions& exclusions) {
  const auto unreadable = std::unexpected(std::string(kPageUnreadable));
  if (page >= doc.page_count()) return unreadable;
  TextDevice device(exclusions);
  SpareItems spare(device);
  DeviceListener listener(device);
  // The run reads the page's boxes (a page without them fails) and reports
  // the display size it used.
  auto run = interpreter::run_page(doc, page, listener, interpreter::Matrix{}, settings);
  // The interpreter's own message says what stopped it (an image too wide,
  // a pattern that paints itself, a stream past the decode budget).
  if (!run) return std::unexpected(run.error().empty() ? std::string(kPageUnreadable) : run.error());
  // A cancelled run holds part of the page: nobody wants its text, and
  // ordering a huge partial page would only delay the worker.
  if (run->aborted) return std::unexpected(std::string(kTextCancelled));
  device.flush_run();
  device.repair_spans();
  if (device.mixed_span()) return std::unexpected(std::string(kMixedSpan));
  return assemble_page_text(device.items(), run->width, run->height);
}

}  // namespace quillet::text
