// DigitalSignature keeps the key of a thread's latest seal for the next call
// with the same PEM text: whatever a thread signed before, each call must
// give what the same call gives on a thread that never signed.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "abi_helpers.h"
#include "support/key_fixtures.h"

namespace nimbra::test {
namespace {

const KeyFixtures& keys() { return KeyFixtures::get(); }

template <class F>
auto on_fresh_thread(F f) {
  decltype(f()) result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

struct Seal {
  int32_t code = -2;
  std::string signature;
  bool operator==(const Seal&) const = default;
};

Seal seal(const std::string& pem, const char* digest, const std::string& original) {
  std::string copy = original;
  char* text = copy.data();
  char* signature = nullptr;
  int32_t length = -1;
  Seal s;
  s.code = DigitalSignatureWithDigest(pem.c_str(), digest, &text, &signature, &length);
  if (s.code == 0) s.signature.assign(signature, static_cast<std::size_t>(length));
  return s;
}

// A failed seal as the host sees it: the code, whether the original string's
// pointer was nulled, and what GetError gives until the crypto library's
// error queue is empty.
struct Failure {
  int32_t code = -2;
  bool original_null = false;
  std::vector<std::string> messages;
  bool operator==(const Failure&) const = default;
};

Failure failed_seal(const std::string& pem) {
  const Signing s = sign(pem, "|a|");
  Failure f{s.code, s.original_null, {}};
  const std::string drained = "Error reading key.\r\n" + crypto_error_text(0);
  for (int i = 0; i < 16; ++i) {
    f.messages.push_back(get_error(3));
    if (f.messages.back() == drained) break;
  }
  return f;
}

TEST(SealKeyReuse, RepeatedSealsEqualThoseOfAFreshThread) {
  const std::string pem = keys().file_text(keys().rsa2048_pem);
  const std::pair<const char*, std::string> calls[] = {
      {"md5", "||2.0|A|123|  Juan   P\xE9rez |\t1500.00||"},
      {"sha256", "||3.3|A|123||"},
      {"md5", ""},
      {"sha1", "||2.0|A|123|  Juan   P\xE9rez |\t1500.00||"},
  };
  std::vector<Seal> expected;
  for (const auto& [digest, original] : calls) {
    expected.push_back(on_fresh_thread([&] { return seal(pem, digest, original); }));
    ASSERT_EQ(expected.back().code, 0) << digest;
  }
  const int mismatches = on_fresh_thread([&] {
    int n = 0;
    for (int round = 0; round < 3; ++round)
      for (std::size_t i = 0; i < std::size(calls); ++i)
        if (seal(pem, calls[i].first, calls[i].second) != expected[i]) ++n;
    return n;
  });
  EXPECT_EQ(mismatches, 0);
}

TEST(SealKeyReuse, AlternatingKeysGiveEachKeysSeal) {
  // Two keys of one size, so that a seal made with the wrong one still has
  // the right length; a third of another size; and the first key's text
  // with a line more after it, which reads as the same key.
  const std::string first = keys().file_text(keys().rsa1024_pem);
  const std::vector<std::string> pems = {first, new_rsa_pem(1024), keys().file_text(keys().rsa2048_pem),
                                         first + "\n"};
  const std::string original = "||2.0|A|7|ingreso||";
  std::vector<Seal> expected;
  for (const std::string& pem : pems) expected.push_back(on_fresh_thread([&] { return seal(pem, "md5", original); }));
  ASSERT_EQ(expected[0].code, 0);
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_EQ(expected[3], expected[0]);

  const std::vector<std::size_t> order = {0, 1, 0, 2, 1, 1, 3, 0, 2, 3, 1, 0};
  const std::vector<Seal> got = on_fresh_thread([&] {
    std::vector<Seal> seals;
    for (std::size_t k : order) seals.push_back(seal(pems[k], "md5", original));
    return seals;
  });
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(got[i], expected[order[i]]) << "call " << i;
}

TEST(SealKeyReuse, ABadKeyAfterAGoodOneFailsAsOnAFreshThread) {
  const std::string good = keys().file_text(keys().rsa1024_pem);
  const std::string good_seal = on_fresh_thread([&] { return sign(good, "|a|").signature; });
  ASSERT_FALSE(good_seal.empty());
  const std::pair<const char*, std::string> bad_keys[] = {
      {"empty", ""},
      {"no key", "not a key"},
      {"no key data", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"},
      {"the good text cut short", good.substr(0, good.size() / 2)},
      {"the good text less its last dashes", good.substr(0, good.size() - 6) + "\n"},
      {"encrypted", keys().file_text(keys().encrypted_pem)},
      {"a certificate", keys().file_text(keys().certificate_pem)},
      {"not RSA", keys().file_text(keys().ec_pem)},
  };
  for (const auto& [name, bad] : bad_keys) {
    SCOPED_TRACE(name);
    const Failure fresh = on_fresh_thread([&] { return failed_seal(bad); });
    EXPECT_EQ(fresh.code, 3);
    EXPECT_TRUE(fresh.original_null);
    struct AfterGood {
      Failure failure, again;
      std::string before, after;
    };
    const AfterGood after_good = on_fresh_thread([&] {
      AfterGood r;
      r.before = sign(good, "|a|").signature;
      r.failure = failed_seal(bad);
      r.again = failed_seal(bad);  // nothing of the first failure is kept
      r.after = sign(good, "|a|").signature;
      return r;
    });
    EXPECT_EQ(after_good.before, good_seal);
    EXPECT_EQ(after_good.failure, fresh);
    EXPECT_EQ(after_good.again, fresh);
    EXPECT_EQ(after_good.after, good_seal);
  }
}

}  // namespace
}  // namespace nimbra::test
