#pragma once
// Opening a corpus file as the organisation tests read it: with its password
// from the corpus list and streams decoded whole.

#include <memory>
#include <string>

#include "cos/document.hpp"
#include "testsupport/corpus.hpp"

namespace quillet::organize {

inline cos::Result<cos::Document> open_corpus_file(const testsupport::CorpusFile& f) {
  auto bytes = std::make_shared<const cos::Bytes>(testsupport::read_bytes(f.path));
  const std::string pw = f.password();
  return cos::Document::open(bytes,
                             pw.empty() ? cos::OpenCredentials::none() : cos::OpenCredentials::password(cos::Bytes(pw)),
                             cos::kFullDecodeLimit);
}

}  // namespace quillet::organize
