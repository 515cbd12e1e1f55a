// Base of the hash algorithms: class-level facts, the initialised flag and
// the Init / Update / Final / Burn protocol every hash follows.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nimbra::cipher {

class EHashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Class-level facts are static members (GetId, GetAlgorithm, GetHashSize,
// SelfTest) that each algorithm redeclares; the properties Id, Algorithm and
// HashSize are virtual and report the facts of the object's own class.
// Sizes are in bits.
class HashAlgorithm {
 public:
  HashAlgorithm() noexcept = default;
  HashAlgorithm(const HashAlgorithm&) = delete;
  HashAlgorithm& operator=(const HashAlgorithm&) = delete;
  // Every algorithm's destructor burns a running digest before the state goes.
  virtual ~HashAlgorithm() = default;

  static int GetId() noexcept { return -1; }
  static std::string_view GetAlgorithm() noexcept { return {}; }
  static int GetHashSize() noexcept { return -1; }
  static bool SelfTest() { return false; }

  virtual int Id() const noexcept { return GetId(); }
  virtual std::string_view Algorithm() const noexcept { return GetAlgorithm(); }
  virtual int HashSize() const noexcept { return GetHashSize(); }
  bool Initialized() const noexcept { return initialized_; }

  // Starts a new digest.
  virtual void Init() {}
  // Writes HashSize() / 8 bytes to digest, then burns the state.
  virtual void Final(void* digest) { (void)digest; }
  // Wipes the state and clears the initialised flag.
  virtual void Burn() noexcept {}
  virtual void Update(const void* buffer, std::size_t size) {
    (void)buffer;
    (void)size;
  }
  // Adds the string's bytes (its length, no terminator) through Update.
  void UpdateStr(std::string_view str) { Update(str.data(), str.size()); }

 protected:
  bool initialized_ = false;
};

// A class reference to a hash algorithm: its digest size and a factory.
struct HashClass {
  int (*GetHashSize)() noexcept;
  std::unique_ptr<HashAlgorithm> (*Create)();
};

template <class Hash>
inline constexpr HashClass hash_class{
    &Hash::GetHashSize, []() -> std::unique_ptr<HashAlgorithm> { return std::make_unique<Hash>(); }};

}  // namespace nimbra::cipher
