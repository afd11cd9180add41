// The page list of a MuPDF document, walked once when the document opens and
// handed to MuPDF as its page map. MuPDF's own lookups walk the tree from the
// root for every page (reading each kid of a flat tree), so a pass over all
// pages was quadratic in their number; with the map a page is one array
// index away. The walk is the one our own model's page list does: depth
// first in Kids order, every reference followed at most once, at most
// pages::kMaxFollowedReferences of them, and the tree's Count entries not
// believed.

#include <chrono>
#include <cstdlib>
#include <random>

#include "mupdf_internal.hpp"
#include "pages/pages.hpp"

namespace quillet::interpreter {
namespace {

// The walk's working state, plain so that MuPDF's longjmps can leave it:
// every array is owned by the caller's PageWalk and freed by it.
struct WalkFrame {
  pdf_obj* kids;  // kept: the array walked
  int position;
  int length;
  uint64_t key;  // the node's key in the visited set; 0 for the root frame
};

struct PageWalk {
  // The visited set: open addressing over packed (number, generation) + 1,
  // hashed with keys drawn per walk so that a file cannot pick colliding ids.
  uint64_t* slots = nullptr;
  uint8_t* open = nullptr;  // per slot: the node is on the current path
  size_t capacity = 0;      // a power of two
  size_t size = 0;
  uint64_t key0 = 0, key1 = 0;

  WalkFrame* stack = nullptr;
  size_t depth = 0, stack_capacity = 0;

  int* pages = nullptr;  // object numbers in page order
  size_t count = 0, pages_capacity = 0;
};

size_t slot_of(const PageWalk& w, uint64_t key) {
  uint64_t x = key ^ w.key0;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return static_cast<size_t>(x ^ w.key1) & (w.capacity - 1);
}

size_t find_slot(const PageWalk& w, uint64_t key) {
  size_t i = slot_of(w, key);
  while (w.slots[i] != 0 && w.slots[i] != key) i = (i + 1) & (w.capacity - 1);
  return i;
}

// C-style: doubles the set.
void grow_set(fz_context* ctx, PageWalk& w) {
  const size_t old_capacity = w.capacity;
  uint64_t* old_slots = w.slots;
  uint8_t* old_open = w.open;
  const size_t capacity = old_capacity ? old_capacity * 2 : 1024;
  uint64_t* slots = static_cast<uint64_t*>(fz_calloc(ctx, capacity, sizeof(uint64_t)));
  uint8_t* open = nullptr;
  fz_try(ctx) { open = static_cast<uint8_t*>(fz_calloc(ctx, capacity, 1)); }
  fz_catch(ctx) {
    fz_free(ctx, slots);
    fz_rethrow(ctx);
  }
  w.slots = slots;
  w.open = open;
  w.capacity = capacity;
  for (size_t i = 0; i < old_capacity; ++i) {
    if (old_slots[i] == 0) continue;
    const size_t at = find_slot(w, old_slots[i]);
    w.slots[at] = old_slots[i];
    w.open[at] = old_open[i];
  }
  fz_free(ctx, old_slots);
  fz_free(ctx, old_open);
}

// C-style: pushes a frame walking `kids` (kept here) for the node `key`.
void push_frame(fz_context* ctx, PageWalk& w, pdf_obj* kids, uint64_t key) {
  if (w.depth == w.stack_capacity) {
    const size_t capacity = w.stack_capacity ? w.stack_capacity * 2 : 64;
    w.stack = static_cast<WalkFrame*>(fz_realloc(ctx, w.stack, capacity * sizeof(WalkFrame)));
    w.stack_capacity = capacity;
  }
  w.stack[w.depth++] = WalkFrame{pdf_keep_obj(ctx, kids), 0, pdf_array_len(ctx, kids), key};
  if (key != 0) w.open[find_slot(w, key)] = 1;
}

void pop_frame(fz_context* ctx, PageWalk& w) {
  const WalkFrame& top = w.stack[--w.depth];
  if (top.key != 0) w.open[find_slot(w, top.key)] = 0;
  pdf_drop_obj(ctx, top.kids);
}

void add_page(fz_context* ctx, PageWalk& w, int number) {
  if (w.count == w.pages_capacity) {
    const size_t capacity = w.pages_capacity ? w.pages_capacity * 2 : 256;
    w.pages = static_cast<int*>(fz_realloc(ctx, w.pages, capacity * sizeof(int)));
    w.pages_capacity = capacity;
  }
  w.pages[w.count++] = number;
}

// C-style: the kids a node's Kids value gives, borrowed; null for none. A
// direct array is walked; a reference may lead to an array or to a node
// whose own Kids entry is an array.
pdf_obj* kids_of(fz_context* ctx, pdf_obj* kids) {
  if (!pdf_is_indirect(ctx, kids)) return pdf_is_array(ctx, kids) ? kids : nullptr;
  pdf_obj* target = pdf_resolve_indirect(ctx, kids);
  if (pdf_is_array(ctx, target)) return target;
  if (pdf_is_dict(ctx, target)) {
    pdf_obj* inner = pdf_dict_get(ctx, target, PDF_NAME(Kids));
    if (!pdf_is_indirect(ctx, inner) && pdf_is_array(ctx, inner)) return inner;
  }
  return nullptr;
}

// What one kid of the tree is, as the walk reads it.
struct NodeKind {
  bool page = false;
  bool unreadable = false;  // no dictionary behind the reference
  pdf_obj* kids = nullptr;  // an inner node's kids array, borrowed; null for none
};

// C-style: the node a kid names. A kid that is no dictionary, or that cannot
// be loaded (a broken object), is unreadable; it never stops the walk.
NodeKind read_node(fz_context* ctx, pdf_obj* kid) {
  NodeKind out;
  fz_var(out);
  fz_try(ctx) {
    pdf_obj* node = pdf_resolve_indirect(ctx, kid);
    if (pdf_is_dict(ctx, node)) {
      pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
      pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
      const bool inner =
          pdf_name_eq(ctx, type, PDF_NAME(Pages)) || (kids && !pdf_name_eq(ctx, type, PDF_NAME(Page)));
      if (inner) {
        out.kids = kids_of(ctx, kids);
      } else {
        out.page = true;
      }
    } else {
      out.unreadable = true;
    }
  }
  fz_catch(ctx) {
    out = NodeKind{};
    out.unreadable = true;
  }
  return out;
}

// C-style: one step of the walk over the top frame. Returns 0 when the walk
// is over.
int step(fz_context* ctx, PageWalk& w, PageTreeFacts& facts, uint64_t max_references) {
  if (w.depth == 0) return 0;
  WalkFrame& top = w.stack[w.depth - 1];
  if (top.position >= top.length) {
    pop_frame(ctx, w);
    return 1;
  }
  pdf_obj* kid = pdf_array_get(ctx, top.kids, top.position++);
  if (!pdf_is_indirect(ctx, kid)) return 1;
  if (w.size >= max_references) {
    facts.truncated = true;
    return 0;
  }
  const uint64_t key = ((static_cast<uint64_t>(static_cast<uint32_t>(pdf_to_num(ctx, kid))) << 16) |
                        static_cast<uint16_t>(pdf_to_gen(ctx, kid))) +
                       1;
  if ((w.size + 1) * 2 > w.capacity) grow_set(ctx, w);
  const size_t at = find_slot(w, key);
  if (w.slots[at] == key) {
    // Reached a second time: a loop when the node is on its own path, a
    // shared subtree or page otherwise. Either way it adds nothing.
    ++facts.repeated;
    if (w.open[at]) facts.loop = true;
    return 1;
  }
  w.slots[at] = key;
  ++w.size;

  const NodeKind node = read_node(ctx, kid);
  if (node.page) {
    add_page(ctx, w, pdf_to_num(ctx, kid));
  } else if (node.unreadable) {
    // Marked here; whether it stays a page is decided once the walk is over.
    add_page(ctx, w, -1 - pdf_to_num(ctx, kid));
  } else if (node.kids) {
    push_frame(ctx, w, node.kids, key);
  }
  return 1;
}

// A kid that names no readable object may still be a page MuPDF reaches once
// it has repaired the file, so it keeps its place as a page as far as the
// root's /Count leaves room beside the readable pages, first ones first;
// /Count never removes a readable page.
void keep_unreadable_within_count(PageWalk& w, int64_t count) {
  size_t readable = 0;
  for (size_t i = 0; i < w.count; ++i) readable += w.pages[i] >= 0 ? 1 : 0;
  int64_t room = count > static_cast<int64_t>(readable) ? count - static_cast<int64_t>(readable) : 0;
  size_t kept = 0;
  for (size_t i = 0; i < w.count; ++i) {
    const int number = w.pages[i];
    if (number >= 0) {
      w.pages[kept++] = number;
    } else if (room > 0) {
      --room;
      w.pages[kept++] = -1 - number;
    }
  }
  w.count = kept;
}

int compare_reverse_entries(const void* a, const void* b) {
  const auto* x = static_cast<const pdf_rev_page_map*>(a);
  const auto* y = static_cast<const pdf_rev_page_map*>(b);
  if (x->object != y->object) return x->object < y->object ? -1 : 1;
  return x->page < y->page ? -1 : (x->page > y->page ? 1 : 0);
}

// C-style: gives the walk's page list to MuPDF as its page map (forward:
// object number per page; reverse: sorted by object number), held once by
// the document until drop_page_map.
void install_map(fz_context* ctx, pdf_document* doc, const PageWalk& w) {
  const int n = static_cast<int>(w.count);
  int* forward = nullptr;
  pdf_rev_page_map* reverse = nullptr;
  fz_var(forward);
  fz_var(reverse);
  fz_try(ctx) {
    forward = static_cast<int*>(fz_malloc_array(ctx, n > 0 ? n : 1, int));
    reverse = static_cast<pdf_rev_page_map*>(fz_malloc_array(ctx, n > 0 ? n : 1, pdf_rev_page_map));
  }
  fz_catch(ctx) {
    fz_free(ctx, forward);
    fz_rethrow(ctx);
  }
  for (int i = 0; i < n; ++i) {
    forward[i] = w.pages[i];
    reverse[i] = pdf_rev_page_map{i, w.pages[i]};
  }
  std::qsort(reverse, static_cast<size_t>(n), sizeof(pdf_rev_page_map), compare_reverse_entries);
  doc->fwd_page_map = forward;
  doc->rev_page_map = reverse;
  doc->map_page_count = n;
  // MuPDF's own users of the map (outlines, page numbers of links) load and
  // drop it around their work; this hold keeps ours in place for them.
  doc->page_map_nesting = 1;
}

void draw_keys(PageWalk& w) {
  try {
    std::random_device device;
    w.key0 = (uint64_t{device()} << 32) ^ device();
    w.key1 = (uint64_t{device()} << 32) ^ device();
  } catch (...) {
    w.key0 = reinterpret_cast<uintptr_t>(&w) * 0x9E3779B97F4A7C15ull;
    w.key1 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

}  // namespace

PageTreeFacts load_page_map(fz_context* ctx, pdf_document* doc, uint64_t max_references) {
  PageTreeFacts facts;
  PageWalk w;
  draw_keys(w);
  if (doc->page_map_nesting != 0 || doc->fwd_page_map) return facts;  // someone else's map: leave it
  int ok = 1;
  fz_var(ok);
  fz_try(ctx) {
    grow_set(ctx, w);
    pdf_obj* pages = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
    if (pdf_is_indirect(ctx, pages)) {
      // The root frame: an array holding just the Pages reference.
      pdf_obj* root = pdf_new_array(ctx, doc, 1);
      fz_try(ctx) {
        pdf_array_push(ctx, root, pages);
        push_frame(ctx, w, root, 0);
      }
      fz_always(ctx) { pdf_drop_obj(ctx, root); }
      fz_catch(ctx) { fz_rethrow(ctx); }
      while (step(ctx, w, facts, max_references)) {
      }
      keep_unreadable_within_count(w, pdf_to_int64(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages/Count")));
    }
    install_map(ctx, doc, w);
  }
  fz_always(ctx) {
    while (w.depth > 0) pop_frame(ctx, w);
    fz_free(ctx, w.stack);
    fz_free(ctx, w.slots);
    fz_free(ctx, w.open);
  }
  fz_catch(ctx) { ok = 0; }
  if (ok) facts.pages = w.count;
  fz_free(ctx, w.pages);
  facts.mapped = ok != 0;
  return facts;
}

void drop_page_map(fz_context* ctx, pdf_document* doc) {
  if (!doc) return;
  while (doc->page_map_nesting > 0) pdf_drop_page_tree(ctx, doc);
}

pdf_obj* keep_page_object(fz_context* ctx, pdf_document* doc, int page) {
  // With a map MuPDF hands out a kept object; without, a borrowed one.
  if (doc->fwd_page_map) return pdf_lookup_page_obj(ctx, doc, page);
  return pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, doc, page));
}

pdf_page* load_mapped_page(fz_context* ctx, pdf_document* doc, int page) {
  const bool mapped = doc->fwd_page_map != nullptr;
  // By chapter and page: fz_load_page would first check the number against
  // the tree's /Count, which the map does not believe.
  pdf_page* loaded = reinterpret_cast<pdf_page*>(fz_load_chapter_page(ctx, &doc->super, 0, page));
  // A fresh load through the map took one reference to the page object
  // that nobody owns (MuPDF keeps the object it looked up once more for the
  // page); it is given back here. A page MuPDF already had open was not
  // looked up again.
  if (mapped && loaded && loaded->super.refs == 1) pdf_drop_obj(ctx, loaded->obj);
  return loaded;
}

}  // namespace quillet::interpreter
