#include "pdf/page_lines.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace nimbra::pdf {
namespace {

std::uint32_t checked_end(std::size_t end) {
  if (!std::in_range<std::uint32_t>(end)) throw std::length_error("PDF page content too long");
  return static_cast<std::uint32_t>(end);
}

}  // namespace

void PageLines::widen() {
  wide_text_.assign(narrow_text_.size(), u'\0');
  std::transform(narrow_text_.begin(), narrow_text_.end(), wide_text_.begin(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  std::string().swap(narrow_text_);
  wide_ = true;
}

void PageLines::add_text(std::u16string_view line) {
  if (!wide_ && std::any_of(line.begin(), line.end(), [](char16_t c) { return c > 0xFF; })) widen();
  const std::size_t start = wide_ ? wide_text_.size() : narrow_text_.size();
  lines_.push_back({checked_end(start + line.size()), Kind::text});
  try {
    if (wide_) {
      wide_text_.append(line);
    } else {
      narrow_text_.reserve(start + line.size());  // grows geometrically
      for (const char16_t c : line) narrow_text_.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
  } catch (...) {
    lines_.pop_back();
    throw;
  }
}

void PageLines::add_text(std::string_view latin1) {
  if (wide_) {
    const std::size_t start = wide_text_.size();
    lines_.push_back({checked_end(start + latin1.size()), Kind::text});
    try {
      wide_text_.reserve(start + latin1.size());
      for (const char c : latin1) wide_text_.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    } catch (...) {
      lines_.pop_back();
      throw;
    }
    return;
  }
  const std::size_t start = narrow_text_.size();
  lines_.push_back({checked_end(start + latin1.size()), Kind::text});
  try {
    narrow_text_.append(latin1);
  } catch (...) {
    lines_.pop_back();
    throw;
  }
}

void PageLines::add_shared(std::shared_ptr<const std::string> bytes) {
  if (!bytes) throw std::invalid_argument("PDF page content: no shared bytes");
  shared_.push_back(std::move(bytes));
  try {
    lines_.push_back({checked_end(shared_.size() - 1), Kind::shared});
  } catch (...) {
    shared_.pop_back();
    throw;
  }
}

void PageLines::add_raw(std::string_view bytes) {
  lines_.push_back({checked_end(raw_.size() + bytes.size()), Kind::raw});
  try {
    raw_.append(bytes);
  } catch (...) {
    lines_.pop_back();
    throw;
  }
}

}  // namespace nimbra::pdf
