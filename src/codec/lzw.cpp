#include "codec/lzw.h"

#include <array>
#include <memory>
#include <stdexcept>

namespace nimbra::codec {
namespace {

constexpr unsigned kClearCode = 256;
constexpr unsigned kEndOfData = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;

// Codes go out most significant bit first; the accumulator keeps only the
// bits that have not yet formed a whole byte.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(unsigned code, unsigned width) {
    accumulator_ = (accumulator_ << width) | code;
    pending_ += width;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(accumulator_ >> pending_));
    }
    accumulator_ &= (1u << pending_) - 1u;
  }

  void flush() {
    if (pending_ > 0) out_.push_back(static_cast<std::uint8_t>(accumulator_ << (8 - pending_)));
    pending_ = 0;
    accumulator_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t accumulator_ = 0;
  unsigned pending_ = 0;
};

// (prefix code, next byte) -> code, open addressing. At most 3838 learned
// entries live at once, so 8192 slots stay under half full.
class ChildTable {
 public:
  void clear() noexcept { keys_.fill(0); }

  // The code of the entry prefix+byte, or -1.
  int find(std::uint32_t key) const noexcept {
    for (std::uint32_t slot = hash(key);; slot = (slot + 1) & kMask) {
      const std::uint32_t k = keys_[slot];
      if (k == key + 1) return codes_[slot];
      if (k == 0) return -1;
    }
  }

  void insert(std::uint32_t key, unsigned code) noexcept {
    std::uint32_t slot = hash(key);
    while (keys_[slot] != 0) slot = (slot + 1) & kMask;
    keys_[slot] = key + 1;
    codes_[slot] = static_cast<std::uint16_t>(code);
  }

 private:
  static constexpr std::uint32_t kSlots = 8192;
  static constexpr std::uint32_t kMask = kSlots - 1;
  static std::uint32_t hash(std::uint32_t key) noexcept { return (key * 2654435761u) >> 19; }

  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint16_t, kSlots> codes_{};
};

bool widens(unsigned next_code) noexcept { return next_code == 512 || next_code == 1024 || next_code == 2048; }

void encode_into(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + source.size() / 2 + 16);
  BitWriter writer(out);
  auto table = std::make_unique<ChildTable>();
  unsigned width = 9;
  unsigned next = kFirstFree;
  writer.put(kClearCode, width);
  const std::size_t n = source.size();
  if (n > 0) {
    unsigned code = source[0];
    std::size_t i = 1;
    for (;;) {
      while (i < n) {
        const int child = table->find((code << 8) | source[i]);
        if (child < 0) break;
        code = static_cast<unsigned>(child);
        ++i;
      }
      writer.put(code, width);
      // The entry this code starts (match + next byte) takes the next free code.
      if (i == n) {
        ++next;
        if (widens(next)) ++width;
        break;
      }
      const std::uint8_t byte = source[i];
      if (next == kTableSize - 1) {
        // Entry 4095 fills the table and input follows: start again. The
        // clear code still goes out at 12 bits; entry 4095 is never used.
        writer.put(kClearCode, width);
        table->clear();
        next = kFirstFree;
        width = 9;
      } else {
        table->insert((code << 8) | byte, next);
        ++next;
        if (widens(next)) ++width;
      }
      code = byte;
      ++i;
    }
  }
  writer.put(kEndOfData, width);
  writer.flush();
}

struct DecodeEntry {
  std::uint16_t prefix = 0;
  std::uint16_t length = 0;
  std::uint8_t first = 0;
  std::uint8_t last = 0;
};

// `position` ends just after the last byte read.
void decode_into(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& out, std::size_t& position) {
  std::array<DecodeEntry, kTableSize> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = {0, 1, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c)};
  }
  unsigned index = kFirstFree;  // idxCodeTable: entries so far, the waiting one included
  unsigned width = 9;
  std::uint32_t accumulator = 0;
  unsigned held = 0;
  position = 0;
  for (;;) {
    while (held < width) {
      if (position >= source.size()) throw std::runtime_error("LZWDecode: End of stream");
      accumulator = (accumulator << 8) | source[position++];
      held += 8;
    }
    held -= width;
    const unsigned code = (accumulator >> held) & ((1u << width) - 1u);
    accumulator &= (1u << held) - 1u;

    if (code == kEndOfData) return;
    if (code == kClearCode) {
      index = kFirstFree;
      width = 9;
      continue;
    }
    if (code >= index || index >= kTableSize) throw std::runtime_error("LZWDecode: code>=idxCodeTable");
    DecodeEntry& entry = table[code];
    // Complete the waiting entry first: a code may refer to it.
    if (index - 1 >= kFirstFree) table[index - 1].last = entry.first;
    const std::size_t start = out.size();
    out.resize(start + entry.length);
    unsigned walk = code;
    for (std::size_t k = entry.length; k-- > 0;) {
      out[start + k] = table[walk].last;
      walk = table[walk].prefix;
    }
    table[index] = {static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(entry.length + 1u), entry.first, 0};
    ++index;
    if (widens(index)) ++width;
  }
}

}  // namespace

std::vector<std::uint8_t> LZWEncode(std::span<const std::uint8_t> source) {
  std::vector<std::uint8_t> out;
  encode_into(source, out);
  return out;
}

void LZWEncode(platform::MemoryStream& source, platform::MemoryStream& destination) {
  source.position = 0;
  std::vector<std::uint8_t> out;
  encode_into(source.bytes, out);
  source.position = source.size();
  destination.write(out);
}

void LZWDecode(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& out) {
  std::size_t position = 0;
  decode_into(source, out, position);
}

void LZWDecode(platform::MemoryStream& source, platform::MemoryStream& destination) {
  std::vector<std::uint8_t> out;
  std::size_t position = 0;
  try {
    decode_into(source.bytes, out, position);
  } catch (...) {
    source.position = position;
    destination.write(out);
    throw;
  }
  source.position = position;
  destination.write(out);
}

}  // namespace nimbra::codec
