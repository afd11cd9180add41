// Combining documents into one.

#include "import_util.hpp"
#include "organize/dedupe.hpp"
#include "organize/import.hpp"
#include "organize/pages.hpp"

namespace quillet::organize::import {

namespace {

std::vector<cos::ObjectId> every_object(const cos::Document& doc) {
  std::vector<cos::ObjectId> out;
  for (uint32_t num : doc.object_numbers()) out.push_back({num, doc.generation(num)});
  return out;
}

std::expected<std::vector<uint64_t>, Error> checked_indices(const cos::Document& doc,
                                                            const std::optional<std::vector<uint64_t>>& pages) {
  auto n = page_count(doc);
  if (!n) return std::unexpected(std::move(n.error()));
  if (pages) {
    for (uint64_t i : *pages) {
      if (i >= *n) return detail::fail_page(i);
    }
    return *pages;
  }
  std::vector<uint64_t> all(*n);
  for (uint64_t i = 0; i < *n; ++i) all[i] = i;
  return all;
}

// The last steps of every combine. The embedded-file tree and the part
// bookmarks are stored before identical resources are merged, so that the
// merge rewrites the references they hold too.
std::expected<void, Error> finish(cos::Document& target, const std::vector<PartBookmark>& parts,
                                  std::vector<NameTreeEntry> embedded) {
  if (auto r = add_part_bookmarks(target, parts); !r) return r;
  if (auto r = store_embedded_files(target, std::move(embedded)); !r) return r;
  dedupe::merge_identical_resources(target, every_object(target), false);
  return {};
}

// The first source's output conditions, when every source agreed on them.
std::expected<void, Error> write_agreed_conditions(cos::Document& target, const cos::Document* source,
                                                   const OutputConditions& conditions, const ObjectMap& objects,
                                                   bool all_equal) {
  if (!all_equal) return {};
  return write_output_conditions(target, source, conditions, objects);
}

}  // namespace

std::expected<CombineResult, Error> combine_documents(const std::vector<CombineSource>& sources,
                                                      bool keep_field_names) {
  struct Group {
    uint64_t key;
    std::string name;
    const cos::Document* document;
    std::vector<uint64_t> indices;
  };
  struct Run {
    size_t group;
    size_t offset;
    size_t count;
  };
  std::vector<Group> groups;
  std::vector<Run> runs;
  for (const auto& source : sources) {
    size_t g = 0;
    while (g < groups.size() && groups[g].key != source.key) ++g;
    if (g == groups.size()) groups.push_back({source.key, source.display_name, source.document, {}});
    auto indices = checked_indices(*groups[g].document, source.pages);
    if (!indices) return std::unexpected(std::move(indices.error()));
    runs.push_back({g, groups[g].indices.size(), indices->size()});
    groups[g].indices.insert(groups[g].indices.end(), indices->begin(), indices->end());
  }

  CombineResult result;
  cos::Document& target = result.document;
  std::vector<std::vector<cos::ObjectId>> group_pages;
  std::vector<PartBookmark> parts;
  std::vector<NameTreeEntry> embedded;
  const cos::Document* kept_source = nullptr;
  OutputConditions kept_conditions;
  ObjectMap kept_objects;
  bool all_equal = true;
  AppendState state;
  for (const auto& group : groups) {
    auto copy = append_object_graph(target, *group.document, group.indices, keep_field_names, state);
    if (!copy) return std::unexpected(std::move(copy.error()));
    group_pages.push_back(copy->new_pages);
    result.field_renames.insert(result.field_renames.end(), copy->field_renames.begin(), copy->field_renames.end());
    if (!copy->new_pages.empty()) {
      parts.push_back({group.name, read_source_outline(*group.document, copy->pages), copy->new_pages.front()});
    }
    if (auto r = copy_embedded_files(target, *group.document, embedded); !r) return std::unexpected(r.error());
    OutputConditions conditions = output_conditions(*group.document);
    if (!kept_source) {
      kept_source = group.document;
      kept_conditions = std::move(conditions);
      kept_objects = std::move(copy->objects);
    } else if (!conditions.eq(kept_conditions)) {
      all_equal = false;
    }
  }
  if (auto r = write_agreed_conditions(target, kept_source, kept_conditions, kept_objects, all_equal); !r) {
    return std::unexpected(r.error());
  }
  std::vector<PageEntry> order;
  for (const auto& run : runs) {
    const auto& pages = group_pages[run.group];
    if (pages.size() < run.offset + run.count) continue;
    for (size_t i = 0; i < run.count; ++i) order.push_back(PageEntry{pages[run.offset + i], cos::Dictionary()});
  }
  if (auto r = write_page_tree(target, std::move(order)); !r) return std::unexpected(r.error());
  if (auto r = finish(target, parts, std::move(embedded)); !r) return std::unexpected(r.error());
  return result;
}

std::expected<void, Error> pages_to_new_document(CombineBuilder& builder, const std::string& display_name,
                                                 const cos::Document& source,
                                                 const std::optional<std::vector<uint64_t>>& pages) {
  auto indices = checked_indices(source, pages);
  if (!indices) return std::unexpected(std::move(indices.error()));
  auto position = page_count(builder.target);
  if (!position) return std::unexpected(std::move(position.error()));
  auto copy = copy_object_graph(builder.target, source, *indices, *position, builder.keep_field_names);
  if (!copy) return std::unexpected(std::move(copy.error()));
  builder.field_renames.insert(builder.field_renames.end(), copy->field_renames.begin(), copy->field_renames.end());
  if (!copy->new_pages.empty()) {
    builder.parts.push_back({display_name, read_source_outline(source, copy->pages), copy->new_pages.front()});
  }
  if (auto r = copy_embedded_files(builder.target, source, builder.embedded_files); !r) {
    return std::unexpected(r.error());
  }
  OutputConditions conditions = output_conditions(source);
  if (!builder.has_first) {
    builder.has_first = true;
    if (conditions.intents_object) builder.first_source = source.clone();
    builder.first_conditions = std::move(conditions);
    builder.first_objects = std::move(copy->objects);
  } else if (!conditions.eq(builder.first_conditions)) {
    builder.all_equal = false;
  }
  return {};
}

std::expected<CombineResult, Error> finish_combined_document(CombineBuilder builder) {
  if (builder.has_first) {
    const cos::Document* source = builder.first_source ? &*builder.first_source : nullptr;
    if (auto r = write_agreed_conditions(builder.target, source, builder.first_conditions, builder.first_objects,
                                         builder.all_equal);
        !r) {
      return std::unexpected(r.error());
    }
  }
  if (auto r = finish(builder.target, builder.parts, std::move(builder.embedded_files)); !r) {
    return std::unexpected(r.error());
  }
  return CombineResult{std::move(builder.target), std::move(builder.field_renames)};
}

std::expected<cos::Document, Error> split_into_documents(CombineBuilder builder) {
  auto r = finish_combined_document(std::move(builder));
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->document);
}

}  // namespace quillet::organize::import
