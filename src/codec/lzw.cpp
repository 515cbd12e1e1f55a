#include "codec/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// (prefix code, next byte) -> code, open addressing; a slot holds the key
// (20 bits) above the code (12 bits), and 0 when empty (no learned code is
// 0). At most 3838 learned entries live at once: 8192 slots stay under half
// full.
class ChildTable {
 public:
  void clear() noexcept { slots_.fill(0); }

  // The code of the entry prefix+byte, or 0.
  unsigned find(std::uint32_t key) const noexcept {
    for (std::uint32_t slot = hash(key);; slot = (slot + 1) & kMask) {
      const std::uint32_t s = slots_[slot];
      if (s >> 12 == key) return s & 0xFFFu;
      if (s == 0) return 0;
    }
  }

  void insert(std::uint32_t key, unsigned code) noexcept {
    std::uint32_t slot = hash(key);
    while (slots_[slot] != 0) slot = (slot + 1) & kMask;
    slots_[slot] = (key << 12) | code;
  }

 private:
  static constexpr std::uint32_t kSlots = 8192;
  static constexpr std::uint32_t kMask = kSlots - 1;
  static std::uint32_t hash(std::uint32_t key) noexcept { return (key * 2654435761u) >> 19; }

  std::array<std::uint32_t, kSlots> slots_{};
};

bool widens(unsigned next_code) noexcept { return next_code == 512 || next_code == 1024 || next_code == 2048; }

// How many of p[0..limit) equal `byte`.
std::size_t run_length(const std::uint8_t* p, std::size_t limit, std::uint8_t byte) noexcept {
  std::size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = 0x0101010101010101ull * byte;
    for (; n + 8 <= limit; n += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + n, 8);
      if (const std::uint64_t diff = word ^ pattern; diff != 0)
        return n + static_cast<std::size_t>(std::countr_zero(diff) / 8);
    }
  }
  while (n < limit && p[n] == byte) ++n;
  return n;
}

// The encoder's table, which the greedy parse walks along runs without
// hashing. An entry's child by the entry's own last byte is kept with the
// entry; the children by other bytes are in the child table. Entries that
// are runs of one byte b (b, bb, bbb, ...) are listed per byte: the table is
// prefix-closed, so it holds exactly the runs of b up to the longest, and the
// match from a run entry along a run of input is found by counting the
// input's run.
class Dictionary {
 public:
  Dictionary() {
    for (unsigned c = 0; c < 256; ++c) entries_[c] = {1, 0, static_cast<std::uint8_t>(c)};
  }

  void clear() noexcept {
    children_.clear();
    for (auto& codes : runs_) codes.clear();
  }

  // The longest match that starts with the entry `code` followed by
  // in[i..n): its code, with i moved past it.
  unsigned match(unsigned code, const std::uint8_t* in, std::size_t& i, std::size_t n) const noexcept {
    while (i < n) {
      const std::uint8_t byte = in[i];
      const Entry& entry = entries_[code];
      if (byte != entry.last) {
        const unsigned child = children_.find((code << 8) | byte);
        if (child == 0) break;
        code = child;
        ++i;
      } else if (entry.run != 0) {
        const unsigned longest = static_cast<unsigned>(runs_[byte].size()) + 1;
        if (entry.run == longest) break;
        const std::size_t run = run_length(in + i, std::min<std::size_t>(longest - entry.run, n - i), byte);
        code = runs_[byte][entry.run + run - 2];
        i += run;
      } else {
        if (entry.same == 0) break;
        code = entry.same;
        ++i;
      }
    }
    return code;
  }

  // Entry `next` is the entry `code` followed by `byte`.
  void learn(unsigned code, std::uint8_t byte, unsigned next) {
    Entry& prefix = entries_[code];
    Entry& entry = entries_[next];
    entry = {0, 0, byte};
    if (byte != prefix.last) {
      children_.insert((code << 8) | byte, next);
    } else if (prefix.run != 0) {
      entry.run = static_cast<std::uint16_t>(prefix.run + 1);
      runs_[byte].push_back(static_cast<std::uint16_t>(next));
    } else {
      prefix.same = static_cast<std::uint16_t>(next);
    }
  }

 private:
  struct Entry {
    std::uint16_t run;   // the length when the entry is a run of one byte, else 0
    std::uint16_t same;  // the child by `last` (not kept for runs), or 0
    std::uint8_t last;   // the entry's last byte
  };
  std::array<Entry, kTableSize> entries_{};
  ChildTable children_;
  std::array<std::vector<std::uint16_t>, 256> runs_;  // [k - 2]: the run of length k
};

void encode_into(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + source.size() / 2 + 16);
  BitWriter writer(out);
  auto table = std::make_unique<Dictionary>();
  unsigned width = 9;
  unsigned next = kFirstFree;
  writer.put(kClearCode, width);
  const std::size_t n = source.size();
  if (n > 0) {
    unsigned code = source[0];
    std::size_t i = 1;
    for (;;) {
      code = table->match(code, source.data(), i, n);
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
        table->learn(code, byte, next);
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
