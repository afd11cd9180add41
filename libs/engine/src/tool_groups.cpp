// The tool groups of the tools pane, as data: the interface lays the pane
// out from this table and finds a group named by a start option here.

#include <algorithm>

#include "engine/interface_queries.hpp"

namespace quillet::engine {
namespace {

constexpr Availability kReady{};
constexpr Availability planned(std::string_view code) { return Availability{Availability::Kind::Planned, code}; }
constexpr Availability optional(std::string_view note) { return Availability{Availability::Kind::Optional, note}; }

ToolEntry tool(Availability availability, std::string_view label, std::string_view icon, std::string_view command,
               std::vector<std::string_view> related = {}) {
  return ToolEntry{availability, label, icon, command, std::move(related)};
}

std::vector<ToolGroup> make_tool_groups() {
  return {
      {kReady,
       "export",
       "Export a PDF",
       "file-output",
       {
           {"Export to",
            {
                tool(kReady, "Microsoft Word (.docx)", "file-text", "export.docx"),
                tool(planned("M10"), "Spreadsheet (.xlsx)", "grid-3x3", "export.xlsx"),
                tool(kReady, "Presentation (.pptx)", "presentation", "export.pptx"),
                tool(kReady, "Image (PNG)", "image", "export.image"),
                tool(kReady, "Export all images", "image", "export.all_images"),
                tool(kReady, "HTML web page", "file-symlink", "export.html"),
                tool(kReady, "Rich Text Format (.rtf)", "file-text", "export.rtf"),
                tool(kReady, "Text (plain)", "type", "export.text"),
                tool(planned("M10"), "PostScript / EPS", "file-down", "export.ps"),
            }},
       },
       0xE86F3A},
      {kReady,
       "fill_sign",
       "Fill & Sign",
       "pen-line",
       {
           {"Fill",
            {
                tool(kReady, "Add text", "type", "sign.fill.text"),
                tool(kReady, "Checkmark", "check", "sign.fill.check"),
                tool(kReady, "Cross", "x", "sign.fill.cross"),
                tool(kReady, "Dot", "circle-dot", "sign.fill.dot"),
                tool(kReady, "Line", "minus", "sign.fill.line"),
                tool(kReady, "Date", "clock-3", "sign.fill.date"),
                tool(kReady, "Signature", "signature", "sign.fill.signature"),
                tool(kReady, "Initials", "signature", "sign.fill.initials"),
                tool(kReady, "Change signature", "signature", "sign.fill.signature.change"),
                tool(kReady, "Change initials", "signature", "sign.fill.initials.change"),
            }},
       },
       0xE64E8E},
      {planned("M7"),
       "edit",
       "Edit a PDF",
       "file-pen-line",
       {
           {"Modify page",
            {
                tool(kReady, "Edit text & images", "text-cursor-input", "edit.edit_text"),
                tool(kReady, "Rotate pages", "rotate-cw", "page.rotate"),
                tool(kReady, "Insert pages", "file-plus-2", "page.insert"),
                tool(kReady, "Delete pages", "trash-2", "page.delete"),
                tool(kReady, "Extract pages", "file-output", "page.extract"),
                tool(kReady, "Organize pages", "layout-grid", "page.organize"),
            }},
           {"Add content",
            {
                tool(kReady, "Text", "type", "edit.text"),
                tool(kReady, "Image", "image-plus", "edit.image"),
                tool(kReady, "Header and footer", "heading", "edit.header_footer",
                     {"edit.header_footer", "edit.header_footer.update", "edit.header_footer.remove"}),
                tool(kReady, "Watermark", "stamp", "edit.watermark",
                     {"edit.watermark", "edit.watermark.update", "edit.watermark.remove"}),
                tool(kReady, "Link", "link-2", "edit.link"),
                tool(kReady, "Bates numbering", "hash", "edit.bates"),
                tool(kReady, "Background", "palette", "edit.background",
                     {"edit.background", "edit.background.update", "edit.background.remove"}),
                tool(kReady, "Attach file", "paperclip", "edit.attach"),
            }},
       },
       0x8F3BD6},
      {kReady,
       "create",
       "Create a PDF",
       "file-plus-2",
       {
           {"Create from",
            {
                tool(kReady, "Single file", "file-input", "create.file"),
                tool(kReady, "Multiple files", "files", "create.multiple"),
                tool(kReady, "Separate PDFs", "files", "create.multiple_separate"),
                tool(kReady, "Images", "image", "create.images"),
                tool(kReady, "Clipboard", "copy-plus", "create.clipboard"),
                tool(kReady, "Blank page", "file-plus-2", "create.blank"),
            }},
       },
       0x3E3EE0},
      {kReady,
       "combine",
       "Combine files",
       "files",
       {
           {"Combine",
            {
                tool(kReady, "Add files to combine", "files", "page.combine"),
            }},
       },
       0xE86F3A},
      {kReady,
       "organize",
       "Organize pages",
       "layout-grid",
       {
           {"Page options",
            {
                tool(kReady, "Page grid", "layout-grid", "page.organize"),
                tool(kReady, "Rotate", "rotate-cw", "page.rotate"),
                tool(kReady, "Delete", "trash-2", "page.delete"),
                tool(kReady, "Extract", "file-output", "page.extract"),
                tool(kReady, "Insert", "file-plus-2", "page.insert"),
                tool(kReady, "Replace", "replace", "page.replace"),
                tool(kReady, "Split", "scissors", "page.split"),
            }},
           {"More",
            {
                tool(kReady, "Set page boxes", "square-dashed-mouse-pointer", "page.boxes"),
                tool(kReady, "Crop pages", "crop", "page.crop"),
                tool(kReady, "Duplicate pages", "copy-plus", "page.duplicate"),
                tool(kReady, "Reverse pages", "arrow-up-down", "page.reverse"),
                tool(kReady, "Page labels", "tag", "page.number"),
                tool(planned("M4"), "Page transitions", "presentation", "page.transitions"),
            }},
       },
       0x5B9D2D},
      {kReady,
       "comment",
       "Add comments",
       "message-square-text",
       {
           {"Markup",
            {
                tool(kReady, "Sticky note", "sticky-note", "comment.note"),
                tool(kReady, "Highlight text", "highlighter", "comment.highlight"),
                tool(kReady, "Underline", "underline", "comment.underline"),
                tool(kReady, "Strikethrough", "strikethrough", "comment.strikeout"),
                tool(kReady, "Squiggly underline", "spline", "comment.squiggly"),
                tool(kReady, "Text box", "type", "comment.freetext"),
            }},
           {"Drawing",
            {
                tool(kReady, "Draw freehand", "pencil", "comment.ink"),
                tool(kReady, "Rectangle", "square", "comment.square"),
                tool(kReady, "Oval", "circle", "comment.circle"),
                tool(kReady, "Line", "minus", "comment.line"),
                tool(kReady, "Arrow", "move-right", "comment.arrow"),
                tool(planned("M5"), "Cloud", "cloud", "comment.cloud"),
                tool(planned("M5"), "Stamp", "stamp", "comment.stamp"),
            }},
           {"Review",
            {
                tool(kReady, "Comment list", "message-square-text", "comment.list"),
                tool(kReady, "Flatten comments", "layers", "comment.flatten"),
            }},
       },
       0x1A8AE8},
      {kReady,
       "scan",
       "Scan & OCR",
       "scan-text",
       {
           {"Recognize text",
            {
                tool(kReady, "In this file", "scan-text", "ocr.recognize"),
                tool(kReady, "In multiple files", "files", "ocr.recognize_batch"),
                tool(planned("M10"), "Enhance scanned file", "sparkles", "ocr.enhance"),
                tool(kReady, "Enhance camera image", "camera", "ocr.enhance_camera"),
                tool(planned("M10"), "Correct recognized text", "text-select", "ocr.correct"),
            }},
       },
       0x5B9D2D},
      {planned("M8"),
       "protect",
       "Protect a PDF",
       "shield-check",
       {
           {"Protect",
            {
                tool(kReady, "Protect with password", "lock", "protect.password"),
                tool(kReady, "Remove hidden information", "eye-off", "protect.remove_hidden"),
            }},
           {"Advanced options",
            {
                tool(planned("M8"), "Encrypt with certificate", "file-lock-2", "protect.certificate"),
                tool(kReady, "Security properties", "shield-check", "protect.properties"),
                tool(kReady, "Remove security", "lock-open", "protect.remove"),
            }},
       },
       0xE86F3A},
      {kReady,
       "redact",
       "Redact a PDF",
       "rectangle-horizontal",
       {
           {"Redact",
            {
                tool(kReady, "Redact text and images", "rectangle-horizontal", "redact.mark"),
                tool(kReady, "Redact pages", "file-x", "redact.pages"),
                tool(kReady, "Find text and redact", "file-search", "redact.search"),
                tool(kReady, "Set properties", "settings-2", "redact.properties"),
                tool(kReady, "Sanitize document", "sparkles", "redact.sanitize"),
            }},
       },
       0x3E3EE0},
      {kReady,
       "compress",
       "Compress a PDF",
       "file-down",
       {
           {"Optimize",
            {
                tool(kReady, "Reduce file size", "file-down", "optimize.reduce"),
                tool(kReady, "Advanced optimization", "settings-2", "optimize.advanced"),
                tool(planned("M11"), "Audit space usage", "gauge", "optimize.audit"),
            }},
       },
       0x3E3EE0},
      {kReady,
       "form",
       "Prepare a form",
       "text-cursor-input",
       {
           {"Fields",
            {
                tool(kReady, "Field list", "list", "form.fields"),
                tool(kReady, "Detect form fields", "scan", "form.detect"),
                tool(kReady, "Clear form", "eraser", "form.clear"),
                tool(kReady, "Field properties", "settings-2", "form.field.properties"),
                tool(kReady, "Tab order by rows", "rows-3", "form.tab_order.row"),
                tool(kReady, "Tab order by columns", "columns-3", "form.tab_order.column"),
                tool(kReady, "Calculation order", "list-ordered", "form.calculation_order"),
                tool(kReady, "Flatten form fields", "layers", "form.flatten"),
                tool(kReady, "Import data", "file-input", "form.import_data"),
                tool(kReady, "Export data", "file-output", "form.export_data"),
            }},
           {"Add form components",
            {
                tool(kReady, "Text field", "text-cursor-input", "form.add.text"),
                tool(kReady, "Text field table", "grid-3x3", "form.add.text_table"),
                tool(kReady, "Checkbox", "check-circle-2", "form.add.checkbox"),
                tool(kReady, "Radio button", "circle", "form.add.radio"),
                tool(kReady, "Drop-down list", "chevron-down", "form.add.combo"),
                tool(kReady, "List box", "list", "form.add.list"),
                tool(kReady, "Button", "square", "form.add.button"),
                tool(kReady, "Image field", "image", "form.add.image"),
                tool(kReady, "Date field", "clock-3", "form.add.date"),
                tool(kReady, "Digital signature", "signature", "form.add.signature"),
            }},
       },
       0xE64E8E},
      {kReady,
       "stamp",
       "Add a stamp",
       "stamp",
       {
           {"Stamps",
            {
                tool(kReady, "Stamp palette", "stamp", "comment.stamp"),
            }},
       },
       0xE64E8E},
      {kReady,
       "certificate",
       "Use a certificate",
       "badge-check",
       {
           {"Certificates",
            {
                tool(kReady, "Digitally sign", "signature", "sign.digital"),
                tool(planned("M9"), "Timestamp", "clock-3", "sign.timestamp"),
                tool(kReady, "Validate all signatures", "badge-check", "sign.validate"),
                tool(kReady, "Certify (visible signature)", "badge-check", "sign.certify"),
                tool(kReady, "Certify (invisible signature)", "badge-check", "sign.certify_invisible"),
            }},
       },
       0xA89C14},
      {planned("M11"),
       "print_production",
       "Use print production",
       "printer",
       {
           {"Print production",
            {
                tool(planned("M11"), "Output preview", "layers", "prepress.output_preview"),
                tool(planned("M11"), "Preflight", "file-check", "preflight.run"),
                tool(planned("M11"), "Convert colors", "palette", "prepress.convert_colors"),
                tool(kReady, "Set page boxes", "square-dashed-mouse-pointer", "page.boxes"),
                tool(planned("M11"), "Add printer marks", "ruler", "prepress.marks"),
                tool(planned("M11"), "Fix hairlines", "minus", "prepress.hairlines"),
            }},
       },
       0xE64E8E},
      {kReady,
       "measure",
       "Measure objects",
       "ruler",
       {
           {"Measure",
            {
                tool(kReady, "Distance", "ruler", "measure.distance"),
                tool(kReady, "Perimeter", "ruler", "measure.perimeter"),
                tool(kReady, "Area", "ruler", "measure.area"),
                tool(kReady, "Drawing scale", "ruler", "measure.scale"),
                tool(kReady, "Measurement information", "ruler", "measure.info"),
                tool(kReady, "Snapping", "ruler", "measure.snap"),
                tool(kReady, "Export measurements", "file-output", "measure.export"),
                tool(planned("M12"), "Geospatial location", "compass", "measure.geo"),
            }},
       },
       0x8F3BD6},
      {kReady,
       "compare",
       "Compare files",
       "git-compare",
       {
           {"Compare",
            {
                tool(kReady, "Select files to compare", "git-compare", "doc.compare"),
            }},
       },
       0x8F3BD6},
      {kReady,
       "actions",
       "Use guided actions",
       "list-checks",
       {
           {"Actions list",
            {
                tool(kReady, "Action Wizard", "list-checks", "actions.wizard"),
                tool(planned("M13"), "Make accessible", "accessibility", "actions.make_accessible"),
                tool(kReady, "Prepare for distribution", "send", "actions.distribution"),
                tool(kReady, "Optimize scanned documents", "scan-text", "actions.optimize_scans"),
                tool(planned("M13"), "Archive documents", "file-check", "actions.archive"),
            }},
       },
       0xE64E8E},
      {kReady,
       "accessibility",
       "Prepare for accessibility",
       "accessibility",
       {
           {"Accessibility",
            {
                tool(kReady, "Automatically tag PDF", "tag", "a11y.autotag"),
                tool(kReady, "Tag form fields", "tag", "a11y.autotag_fields"),
                tool(kReady, "Change reading options", "book-open", "a11y.reading_options"),
                tool(kReady, "Check for accessibility", "accessibility", "a11y.check"),
                tool(kReady, "Find untagged content", "search", "a11y.find_untagged"),
                tool(kReady, "Open accessibility report", "file-text", "a11y.report"),
                tool(kReady, "Add alternate text", "image", "a11y.alt_text"),
                tool(kReady, "Tags panel", "tag", "a11y.tags"),
                tool(planned("M12"), "Fix reading order", "list-ordered", "a11y.reading_order"),
            }},
       },
       0xE64E8E},
      {kReady,
       "standards",
       "Apply PDF standards",
       "file-check",
       {
           {"Standards",
            {
                tool(kReady, "Save as PDF/A", "file-check", "standards.pdfa"),
                tool(planned("M11"), "Save as PDF/X", "file-check", "standards.pdfx"),
                tool(planned("M11"), "Save as PDF/UA", "accessibility", "standards.pdfua"),
                tool(planned("M11"), "Preflight", "file-check", "preflight.run"),
            }},
       },
       0x3E3EE0},
      {planned("M12"),
       "search_index",
       "Add search index",
       "file-search",
       {
           {"Index",
            {
                tool(planned("M12"), "Manage embedded index", "file-search", "search.index"),
            }},
       },
       0x5B9D2D},
      {planned("M6"),
       "javascript",
       "Use JavaScript",
       "braces",
       {
           {"JavaScript",
            {
                tool(planned("M6"), "Console", "braces", "js.console"),
                tool(planned("M6"), "Document JavaScripts", "file-text", "js.document"),
                tool(planned("M6"), "Document actions", "list-checks", "js.actions"),
            }},
       },
       0xE86F3A},
      {optional("Optional"),
       "ai",
       "AI assistant",
       "sparkles",
       {
           {"Bring your own model (off by default)",
            {
                tool(optional("Optional"), "Summarize", "sparkles", "ai.summary"),
                tool(optional("Optional"), "Ask about this document", "message-circle-reply", "ai.ask"),
                tool(optional("Optional"), "Translate", "languages", "ai.translate"),
            }},
       },
       0x8F3BD6},
  };
}

}  // namespace

std::span<const ToolGroup> tool_groups() {
  static const std::vector<ToolGroup> groups = make_tool_groups();
  return groups;
}

const ToolGroup* tool_group_by_id(std::string_view id) {
  const std::span<const ToolGroup> groups = tool_groups();
  const auto it = std::find_if(groups.begin(), groups.end(), [&](const ToolGroup& g) { return g.id == id; });
  return it == groups.end() ? nullptr : &*it;
}

}  // namespace quillet::engine
