#include "data/data_packet_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ascii.h"
#include "platform/code_page.h"
#include "platform/per_code_page.h"
#include "data/column_name.h"
#include "data/data_set_error.h"
#include "data/value_parse.h"

namespace nimbra::data {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

[[noreturn]] void mismatch() { throw DataSetError("Mismatch in datapacket."); }

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding named by the XML declaration at the start of text (empty when
// there is no declaration or it names none). Throws when the declaration is
// not closed.
std::string_view declared_encoding(std::string_view text) {
  if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !(is_xml_space(text[5]) || text[5] == '?')) return {};
  const auto close = text.find("?>");
  if (close == std::string_view::npos) mismatch();
  const std::string_view declaration = text.substr(5, close - 5);
  auto at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  while (at < declaration.size() && is_xml_space(declaration[at])) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  while (at < declaration.size() && is_xml_space(declaration[at])) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  const char quote = declaration[at++];
  const auto end = declaration.find(quote, at);
  if (end == std::string_view::npos) return {};
  return declaration.substr(at, end - at);
}

// Valid UTF-8 (invalid sequences become U+FFFD).
std::string valid_utf8(std::string_view text) {
  if (platform::is_valid_utf8(text)) return std::string(text);
  return platform::utf16_to_utf8(platform::utf8_to_utf16(text));
}

// ---------------------------------------------------------------------------
// The host's ANSI code page

// A single-byte ANSI code page as a table, built once per code page: most
// invoices come in Windows-1252, and converting byte by byte spares two ICU
// passes per packet and per 8-bit value.
class SingleByteCodePage {
 public:
  // Nothing for a multi-byte code page (932, 936, 949, 950, 65001).
  static const SingleByteCodePage* host() {
    static platform::PerCodePage<std::optional<SingleByteCodePage>> pages;
    const auto& page = pages.get(platform::ansi_code_page(), build);
    return page ? &*page : nullptr;
  }

  std::string to_utf8(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char byte : bytes) {
      const auto b = static_cast<unsigned char>(byte);
      if (b < 0x80) {
        out.push_back(byte);
      } else {
        out.append(utf8_[b]);
      }
    }
    return out;
  }

  // True when every character of valid UTF-8 text has a byte of its own here.
  bool holds(std::string_view utf8) const {
    for (std::size_t i = 0; i < utf8.size();) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      if (lead < 0x80) {
        ++i;
        continue;
      }
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (!std::binary_search(non_ascii_.begin(), non_ascii_.end(), utf8.substr(i, length))) return false;
      i += length;
    }
    return true;
  }

 private:
  static std::optional<SingleByteCodePage> build(const platform::CodePage& code_page) {
    if (!code_page.single_byte()) return std::nullopt;
    SingleByteCodePage page;
    for (int b = 0; b < 0x100; ++b) {
      const std::string utf8 = platform::utf16_to_utf8(code_page.to_utf16(std::string(1, static_cast<char>(b))));
      page.utf8_[static_cast<std::size_t>(b)] = utf8;
      if (b >= 0x80 && !utf8.empty() && static_cast<unsigned char>(utf8[0]) >= 0x80) page.non_ascii_.push_back(utf8);
    }
    std::sort(page.non_ascii_.begin(), page.non_ascii_.end());
    return page;
  }

  std::array<std::string, 256> utf8_;
  std::vector<std::string> non_ascii_;  // sorted
};

std::string ansi_to_utf8(std::string_view bytes) {
  if (const auto* page = SingleByteCodePage::host()) return page->to_utf8(bytes);
  return platform::utf16_to_utf8(platform::ansi_to_utf16(bytes));
}

// What an 8-bit column keeps of valid UTF-8 text: the characters of the ANSI
// code page, the others replaced by their best fit or "?".
std::string ansi_representable(std::string text) {
  const bool ascii = platform::is_ascii(text);
  if (ascii) return text;
  if (const auto* page = SingleByteCodePage::host(); page != nullptr && page->holds(text)) return text;
  return platform::utf16_to_utf8(platform::ansi_to_utf16(platform::utf16_to_ansi(platform::utf8_to_utf16(text))));
}

// ---------------------------------------------------------------------------
// Value texts of the packet form

// Decimal digits with an optional "+" in front, without sign.
std::optional<std::uint64_t> packet_unsigned64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Value> packet_integer(std::string_view text, int byte_size, bool is_unsigned) {
  if (is_unsigned && byte_size == 8) {
    if (auto value = packet_unsigned64(text)) return Value(*value);
    return std::nullopt;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
  if (byte_size < 8) {
    const int bits = byte_size * 8;
    if (is_unsigned) {
      high = (std::int64_t{1} << bits) - 1;
    } else {
      high = (std::int64_t{1} << (bits - 1)) - 1;
      low = -high - 1;
    }
  }
  if (is_unsigned) low = 0;
  if (value < low || value > high) return std::nullopt;
  return Value(value);
}

std::optional<int> fixed_digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return text.empty() ? std::nullopt : std::optional<int>(value);
}

// "yyyymmdd"
std::optional<DateTime> packet_date(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  const auto year = fixed_digits(text.substr(0, 4));
  const auto month = fixed_digits(text.substr(4, 2));
  const auto day = fixed_digits(text.substr(6, 2));
  if (!year || !month || !day) return std::nullopt;
  return make_date_time({*year, *month, *day});
}

// "hh:mm:sssss": the seconds field holds seconds * 1000 + milliseconds, and a
// shorter field is padded on the right ("24" is 24 000).
std::optional<TimeOfDay> packet_time(std::string_view text) {
  if (text.size() < 7 || text.size() > 11 || text[2] != ':' || text[5] != ':') return std::nullopt;
  const auto hour = fixed_digits(text.substr(0, 2));
  const auto minute = fixed_digits(text.substr(3, 2));
  const std::string_view seconds_field = text.substr(6);
  auto seconds = fixed_digits(seconds_field);
  if (!hour || !minute || !seconds) return std::nullopt;
  for (std::size_t n = seconds_field.size(); n < 5; ++n) *seconds *= 10;
  return TimeOfDay{*hour, *minute, *seconds / 1000, *seconds % 1000};
}

// "yyyymmddThh:mm:sssss", or the date alone; a zone offset ("Z", "+hh:mm")
// after the time is accepted and not used.
std::optional<DateTime> packet_date_time(std::string_view text, bool with_offset) {
  const auto t = text.find('T');
  if (t == std::string_view::npos) return packet_date(text);
  const auto date = packet_date(text.substr(0, t));
  std::string_view time_text = text.substr(t + 1);
  if (with_offset) {
    const auto offset = time_text.find_first_of("Z+-", 6);
    if (offset != std::string_view::npos) time_text = time_text.substr(0, offset);
  }
  const auto time = packet_time(time_text);
  if (!date || !time) return std::nullopt;
  const auto date_part = civil_date(*date);
  return make_date_time(date_part, *time);
}

std::optional<bool> packet_boolean(std::string_view text) {
  if (platform::ascii_iequals(text, "true")) return true;
  if (platform::ascii_iequals(text, "false")) return false;
  return std::nullopt;
}

// Text of an 8-bit column: the characters its code page holds, at most
// `width` of them (0: no limit).
std::string eight_bit_text(std::string text, int width) {
  text = ansi_representable(std::move(text));
  if (width > 0 && text.size() > static_cast<std::size_t>(width)) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      if (characters == static_cast<std::size_t>(width)) {
        text.resize(i);
        break;
      }
      ++characters;
    }
  }
  return text;
}

Value packet_value(const Column& column, const PacketFieldType& type, std::string_view text) {
  const ValueClass value_kind = value_class(column.kind);
  if (value_kind == ValueClass::Text) {
    std::string value = valid_utf8(text);
    if (kind_family(column.kind) == KindFamily::Text) value = eight_bit_text(std::move(value), column.size);
    return value;
  }
  if (value_kind == ValueClass::Raw) return valid_utf8(text);
  // An empty value of any other kind is null.
  if (text.empty()) return {};
  std::optional<Value> value;
  switch (value_kind) {
    case ValueClass::Integer:
      value = packet_integer(text, type.byte_size, type.is_unsigned);
      break;
    case ValueClass::Single:
      if (auto v = parse_single_text(text, ".")) value = *v;
      break;
    case ValueClass::Double:
      if (auto v = parse_double_text(text, ".")) value = *v;
      break;
    case ValueClass::Boolean:
      if (auto v = packet_boolean(text)) value = *v;
      break;
    case ValueClass::DateTime: {
      std::optional<DateTime> v;
      if (column.kind == FieldKind::Date) {
        v = packet_date(text);
      } else if (column.kind == FieldKind::Time) {
        if (auto t = packet_time(text)) v = make_time(*t);
      } else {
        v = packet_date_time(text, column.kind == FieldKind::TimeStampOffset);
      }
      if (v) value = *v;
      break;
    }
    default:
      break;
  }
  if (!value) throw FieldValueError("Invalid value for field '" + column.name + "'");
  return *std::move(value);
}

// ---------------------------------------------------------------------------
// Structure

int size_attribute(const pugi::xml_node& field, const char* name) {
  const pugi::xml_attribute attribute = field.attribute(name);
  if (!attribute) return 0;
  const std::string_view text = attribute.value();
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < 0) mismatch();
  return value;
}

bool flag_attribute(const pugi::xml_node& field, const char* name) {
  return platform::ascii_iequals(field.attribute(name).value(), "true");
}

pugi::xml_node packet_root(const pugi::xml_document& document) {
  pugi::xml_node root;
  for (const pugi::xml_node& node : document.children()) {
    switch (node.type()) {
      case pugi::node_element:
        if (root) mismatch();
        root = node;
        break;
      case pugi::node_comment:
      case pugi::node_pi:
      case pugi::node_declaration:
        break;
      default:  // DOCTYPE, text outside the root
        mismatch();
    }
  }
  if (!root || std::string_view(root.name()) != "DATAPACKET") mismatch();
  return root;
}

// Gives a column the first free name "%s_%d" when its name is taken.
class ColumnNamer {
 public:
  std::string unique(const std::string& name) {
    std::string key = column_name_key(name);
    if (taken_.insert(key).second) return name;
    unsigned& next = next_suffix_[key];
    for (;;) {
      std::string candidate = name + "_" + std::to_string(++next);
      if (taken_.insert(column_name_key(candidate)).second) return candidate;
    }
  }

 private:
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, unsigned> next_suffix_;
};

}  // namespace

std::string decode_packet_text(std::string_view bytes) {
  if (bytes.substr(0, utf8_bom.size()) == utf8_bom) {
    const std::string_view text = bytes.substr(utf8_bom.size());
    if (text.empty() || text.front() != '<') mismatch();
    declared_encoding(text);
    return valid_utf8(text);
  }
  if (bytes.empty() || bytes.front() != '<') mismatch();
  if (platform::ascii_iequals(declared_encoding(bytes), "UTF-8") && platform::is_valid_utf8(bytes))
    return std::string(bytes);
  return ansi_to_utf8(bytes);
}

DataPacket read_data_packet(std::string_view bytes) {
  std::string text = decode_packet_text(bytes);
  pugi::xml_document document;
  // parse_doctype keeps a DOCTYPE as a node so that it can be refused; pugixml
  // never expands entities beyond the predefined ones and character references.
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype,
                                   pugi::encoding_utf8);
  if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!parsed) mismatch();
  const pugi::xml_node root = packet_root(document);
  const pugi::xml_node metadata = root.child("METADATA");
  if (!metadata) throw DataSetError("Datapacket contains no meta data.");

  DataPacket packet;
  std::vector<PacketFieldType> types;
  ColumnNamer namer;
  for (const pugi::xml_node& field : metadata.child("FIELDS").children("FIELD")) {
    std::string_view name = field.attribute("attrname").value();
    if (name.empty()) name = field.attribute("tagname").value();
    if (name.empty()) mismatch();
    const pugi::xml_attribute field_type = field.attribute("fieldtype");
    const auto type = packet_field_type(field_type.value(), field.attribute("SUBTYPE").value());
    if (!field_type || !type) throw DataSetError("Invalid field type.");
    Column column;
    column.packet_name = valid_utf8(name);
    column.name = namer.unique(column.packet_name);
    column.display_name = valid_utf8(field.attribute("fieldname").value());
    column.kind = type->kind;
    const int width = size_attribute(field, "WIDTH");
    const int decimals = size_attribute(field, "DECIMALS");
    if (type->kind == FieldKind::BCD || type->kind == FieldKind::FMTBcd) {
      column.size = decimals;
      column.precision = width;
    } else if (value_class(type->kind) == ValueClass::Text) {
      column.size = width;
    }
    column.read_only = flag_attribute(field, "readonly");
    column.required = flag_attribute(field, "required");
    column.hidden = flag_attribute(field, "hidden");
    column.link_field = flag_attribute(field, "linkfield");
    packet.columns.push_back(std::move(column));
    types.push_back(*type);
  }
  if (packet.columns.size() >= std::numeric_limits<std::uint32_t>::max()) mismatch();

  // ROW attributes name columns by their packet name; when names repeat, the
  // n-th attribute of a name fills the n-th column of that name.
  struct AttributeColumns {
    std::vector<std::uint32_t> columns;
    std::size_t row = 0;   // the row that `filled` counts for
    std::size_t filled = 0;
  };
  std::unordered_map<std::string_view, AttributeColumns> columns_by_attribute;
  for (std::size_t i = 0; i < packet.columns.size(); ++i)
    columns_by_attribute[packet.columns[i].packet_name].columns.push_back(static_cast<std::uint32_t>(i));

  std::size_t row_number = 0;
  for (const pugi::xml_node& row_node : root.child("ROWDATA").children("ROW")) {
    ++row_number;
    Row row;
    for (const pugi::xml_attribute& attribute : row_node.attributes()) {
      const auto found = columns_by_attribute.find(std::string_view(attribute.name()));
      if (found == columns_by_attribute.end()) continue;  // RowState and unknown attributes
      AttributeColumns& group = found->second;
      if (group.row != row_number) {
        group.row = row_number;
        group.filled = 0;
      }
      if (group.filled == group.columns.size()) continue;  // a repeated attribute
      const std::uint32_t column = group.columns[group.filled++];
      Value value = packet_value(packet.columns[column], types[column], attribute.value());
      if (!std::holds_alternative<std::monostate>(value)) row.cells.push_back({column, std::move(value)});
    }
    std::sort(row.cells.begin(), row.cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    packet.rows.push_back(std::move(row));
  }
  return packet;
}

}  // namespace nimbra::data
