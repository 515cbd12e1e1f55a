// Arbitrary bytes as a header packet and as a detail packet: loading either
// fails with a DataSetError or succeeds, and then every column of every row
// reads every way without a read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/data_set_error.h"
#include "invoice/invoice_data_sets.h"

namespace {

using namespace nimbra::data;

void read_everything(DataSet& data_set) {
  for (data_set.first(); !data_set.eof(); data_set.next()) {
    for (std::size_t i = 0; i < data_set.columns().size(); ++i) {
      const Field field = data_set.field(i);
      try {
        (void)field.as_text();
        (void)field.display_text();
      } catch (const DataSetError&) {
      }
      try {
        (void)field.as_date_time();
      } catch (const DataSetError&) {
      }
      try {
        (void)field.as_currency();
      } catch (const DataSetError&) {
      }
    }
  }
}

void load_and_read(DataSet data_set, std::string_view packet) {
  try {
    data_set.load_packet(packet);
  } catch (const DataSetError&) {
    return;
  }
  read_everything(data_set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  load_and_read(nimbra::invoice::make_header_data_set(), packet);
  load_and_read(nimbra::invoice::make_detail_data_set(), packet);
  return 0;
}
