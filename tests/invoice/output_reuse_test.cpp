// GenerarFacturaPDF writes a thread's next PDF text over the buffer of the
// text before its latest one when that is large enough: every text must
// still be exactly what a thread that never called before gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "invoice_packets.h"
#include "nimbra.h"

namespace nimbra::test {
namespace {

struct Result {
  std::string text;
  const char* address = nullptr;
  std::size_t terminated_at = 0;  // strlen of the handed-out text
};

Result generate(const std::string& detail) {
  const std::string header = header_packet();
  char* pdf = nullptr;
  int64_t length = -1;
  const char* message = GenerarFacturaPDF(header.c_str(), detail.c_str(), "CIEN PESOS", "||1.0|A|123||", nullptr,
                                          0, &pdf, &length);
  EXPECT_STREQ(message, "");
  if (pdf == nullptr || length < 0) return {};
  return {std::string(pdf, static_cast<std::size_t>(length)), pdf, std::strlen(pdf)};
}

// The text on a thread of its own, whose slot holds nothing yet.
std::string on_fresh_thread(const std::string& detail) {
  std::string text;
  std::thread([&] { text = generate(detail).text; }).join();
  return text;
}

TEST(OutputReuse, EachTextOfASequenceIsWhatAFreshThreadGets) {
  // One page, three pages (within four times of each other: a large
  // buffer is written over by a small text) and far more (a small text's
  // buffer is then given back, as is the largest for a small text).
  const std::vector<std::string> details = {detail_packet(1), detail_packet(60), detail_packet(400)};
  std::vector<std::string> expected;
  for (const std::string& d : details) expected.push_back(on_fresh_thread(d));
  ASSERT_LT(expected[0].size(), expected[1].size());
  ASSERT_GT(expected[2].size(), 4 * expected[0].size());

  std::thread([&] {
    for (const std::size_t k : std::vector<std::size_t>{0, 1, 0, 1, 2, 0, 2, 1}) {
      const Result r = generate(details[k]);
      EXPECT_EQ(r.text, expected[k]) << "detail " << k;
      EXPECT_EQ(r.terminated_at, expected[k].size()) << "detail " << k;
    }
  }).join();
}

TEST(OutputReuse, TheThirdCallWritesOverTheFirstCallsBuffer) {
  std::thread([] {
    const std::string detail = detail_packet(2);
    const Result first = generate(detail);
    const Result second = generate(detail);
    const Result third = generate(detail);
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(third.text, first.text);
    // The second text stays whole while the third is written.
    EXPECT_NE(second.address, first.address);
    EXPECT_EQ(third.address, first.address);
  }).join();
}

}  // namespace
}  // namespace nimbra::test
