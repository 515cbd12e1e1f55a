/*
 * Checks how a loaded data set is read: lookup by column name, movement of the cursor, and
 * conversion of cells to text, currency and date-time under a host locale. Tests build their data
 * with header_with and collect failures as text with error_of. Loading places the cursor on the
 * first row, so readings need no call to first. Without a current row they give empty or zero
 * values, but an unknown column fails in any case.
 */
#include "data/data_set.h"

#include <gtest/gtest.h>

#include <functional>

#include "packet_fixture.h"
#include "data/data_set_error.h"
#include "invoice/invoice_data_sets.h"

namespace nimbra::data {

using invoice::make_header_data_set;
namespace {

using testing::make_packet;
using testing::settings_of;

// The reading is passed as a callable so that it runs inside the try block. An exception of
// another type passes through and fails the test.
template <typename Reading>
std::string error_of(Reading reading) {
  try {
    reading();
  } catch (const DataSetError& error) {
    return error.what();
  }
  return "(no error)";
}

DataSet header_with(std::initializer_list<std::string> fields, std::initializer_list<std::string> rows,
                    const char* locale = "es_MX") {
  // The locale governs how values are turned into text and how text is parsed, not how the packet
  // is written: an r8 value of "1234.5" loads under de_DE too and then reads as "1234,5".
  DataSet data_set = make_header_data_set(settings_of(locale));
  data_set.load_packet(make_packet(fields, rows));
  return data_set;
}

// The elements are spelled as std::string so that auto deduces the list type header_with takes;
// bare literals would give a list of char pointers. The strings live as long as this
// namespace-level object, so tests can reuse it.
const auto invoice_fields = {
    std::string(R"(attrname="Factura_Serie" fieldtype="string" WIDTH="10")"),
    std::string(R"(attrname="Factura_Folio" fieldtype="string" WIDTH="10")"),
    std::string(R"(attrname="Factura_Fecha" fieldtype="dateTime")"),
    std::string(R"(attrname="Factura_Total" fieldtype="r8" SUBTYPE="Money")"),
    std::string(R"(attrname="Emisor_RazonSocial" fieldtype="string" WIDTH="100")"),
};

TEST(DataSet, HeaderReadsItsFirstRowByNameInAnyCase) {
  const DataSet header = header_with(invoice_fields, {
      R"(Factura_Serie="A" Factura_Folio="123" Factura_Fecha="20100403T14:38:24000" Factura_Total="1160.5" )"
      R"(Emisor_RazonSocial="  ACME, S.A. de C.V.&#013;&#010;")",
      R"(Factura_Serie="B" Factura_Folio="999")"});
  EXPECT_EQ(header.row_count(), 2u);
  // Both readings come from the first row; the second row, B and 999, must not show through.
  EXPECT_EQ(header.text("Factura_Serie") + header.text("FACTURA_FOLIO"), "A123");
  EXPECT_EQ(header.date_time("factura_fecha"), make_date_time({2010, 4, 3}, {14, 38, 24, 0}));
  // Currency counts ten-thousandths: 1160.5 times 10,000 is 11,605,000.
  EXPECT_EQ(header.currency("Factura_Total"), Currency{11'605'000});
  // The reading itself keeps the leading blanks and the line break; removing them is left to the
  // caller.
  EXPECT_EQ(trim_blanks(header.text("Emisor_RazonSocial")), "ACME, S.A. de C.V.");
}

TEST(DataSet, PacketColumnInLowerCaseIsFoundUnderTheInvoiceName) {
  const DataSet header = header_with({R"(attrname="factura_serie" fieldtype="string")"}, {R"(factura_serie="Z")"});
  EXPECT_EQ(header.text("Factura_Serie"), "Z");
}

TEST(DataSet, HeaderWithoutRowsGivesEmptyTextZeroDateAndZeroAmounts) {
  const DataSet header = header_with(invoice_fields, {});
  EXPECT_EQ(header.row_count(), 0u);
  // With no rows the cursor is at the end at once, so a loop that tests eof first does not run.
  EXPECT_TRUE(header.eof());
  EXPECT_EQ(header.text("Factura_Serie"), "");
  EXPECT_EQ(header.date_time("Factura_Fecha"), zero_date_time);
  EXPECT_EQ(header.currency("Factura_Total"), Currency{0});
}

TEST(DataSet, NullColumnsReadAsEmptyZeroDateAndZero) {
  // Attributes left out of the ROW make null cells, which read exactly like the missing row in the
  // test above.
  const DataSet header = header_with(invoice_fields, {R"(Factura_Serie="A")"});
  EXPECT_EQ(header.text("Factura_Folio"), "");
  EXPECT_EQ(header.date_time("Factura_Fecha"), zero_date_time);
  EXPECT_EQ(header.currency("Factura_Total"), Currency{0});
}

TEST(DataSet, MissingHeaderColumnNamesTheHeaderSet) {
  // The set has no rows, yet the lookup still fails, so a missing column cannot pass for an empty
  // value.
  const DataSet header = header_with(invoice_fields, {});
  EXPECT_EQ(error_of([&] { (void)header.text("Factura_IVA"); }), "cdsFactura: Field 'Factura_IVA' not found");
  EXPECT_EQ(error_of([&] { (void)header.currency("Factura_Subtotal"); }),
            "cdsFactura: Field 'Factura_Subtotal' not found");
}

TEST(DataSet, LoadingReplacesWhatTheDataSetHeld) {
  DataSet header = header_with(invoice_fields, {R"(Factura_Serie="A")"});
  // Moves off row 0 first; otherwise the check of row_number below would hold even if loading left
  // the cursor alone.
  header.next();
  header.load_packet(make_packet({R"(attrname="Otro" fieldtype="i4")"}, {R"(Otro="5")", R"(Otro="6")"}));
  EXPECT_EQ(header.row_number(), 0u);
  EXPECT_EQ(header.text("Otro"), "5");
  EXPECT_FALSE(header.find_column("Factura_Serie"));
  // A failed load leaves the data set closed and empty.
  EXPECT_THROW(header.load_packet("nonsense"), DataSetError);
  // The table from the previous successful load is gone as well, so nothing is left to read after
  // the exception.
  EXPECT_FALSE(header.active());
  EXPECT_TRUE(header.columns().empty());
}

TEST(DataSet, CursorMovesThroughTheRowsInOrder) {
  DataSet data_set = header_with({R"(attrname="n" fieldtype="i4")"}, {R"(n="1")", R"(n="2")", R"(n="3")"});
  std::string seen;
  for (data_set.first(); !data_set.eof(); data_set.next()) seen += data_set.text("n");
  EXPECT_EQ(seen, "123");
  data_set.next();  // past the end stays at the end
  EXPECT_TRUE(data_set.eof());
  // Past the end the text is empty, not the 3 of the last row.
  EXPECT_EQ(data_set.text("n"), "");
}

// ---------------------------------------------------------------------------
// Readings

TEST(DataSet, TextOfNumbersUsesTheHostDecimalSeparator) {
  const auto fields = {std::string(R"(attrname="f" fieldtype="r8")"), std::string(R"(attrname="s" fieldtype="r4")"),
                       std::string(R"(attrname="d" fieldtype="date")")};
  const DataSet es = header_with(fields, {R"(f="1234.5" s="0.3" d="20100403")"}, "es_MX");
  EXPECT_EQ(es.text("f"), "1234.5");
  // The cell holds the single-precision number nearest to 0.3, and its text shows 15 significant
  // digits of it.
  EXPECT_EQ(es.text("s"), "0.300000011920929");
  EXPECT_EQ(es.text("d"), "03/04/2010");
  const DataSet de = header_with(fields, {R"(f="1234.5" s="0.3" d="20100403")"}, "de_DE");
  // Only the decimal separator changes; no grouping is added, so this is not "1.234,5".
  EXPECT_EQ(de.text("f"), "1234,5");
  EXPECT_EQ(de.text("s"), "0,300000011920929");
  EXPECT_EQ(de.text("d"), "03.04.2010");
  const DataSet en = header_with({R"(attrname="t" fieldtype="dateTime")"}, {R"(t="20100403T14:38:24000")"}, "en_US");
  EXPECT_EQ(en.text("t"), "4/3/2010 2:38:24 PM");  // ICU's narrow no-break space becomes a space
}

TEST(DataSet, CurrencyReadingRoundsHalfToEvenAtFourDecimals) {
  struct Case {
    const char* field;
    const char* value;
    std::int64_t scaled;
  };
  // The expected number is the value times 10,000, rounded. 0.03125 and 0.09375 are 1/32 and 3/32,
  // which a double holds exactly, so they are real ties. The same digits can round differently by
  // kind: 0.00005 gives 1 as a double but 0 as text. 922337203685477 scales to just below the
  // 64-bit limit of 9,223,372,036,854,775,807. Text may have blanks around it or an exponent.
  const Case cases[] = {
      {R"(fieldtype="r8" SUBTYPE="Money")", "1234.5678", 12'345'678},
      {R"(fieldtype="r8")", "0.03125", 312},    // exactly 312.5: to even
      {R"(fieldtype="r8")", "0.09375", 938},    // exactly 937.5: to even
      {R"(fieldtype="r8")", "-0.03125", -312},
      {R"(fieldtype="r8")", "0.00005", 1},      // the double lies just above the tie
      {R"(fieldtype="r8")", "922337203685477", 9'223'372'036'854'770'000},
      {R"(fieldtype="r4")", "0.1", 1000},       // widened: 0.100000001490116
      {R"(fieldtype="i4")", "-12", -120'000},
      {R"(fieldtype="ui8")", "922337203685477", 9'223'372'036'854'770'000},
      {R"(fieldtype="fixed" WIDTH="10" DECIMALS="2")", "12.34", 123'400},
      {R"(fieldtype="string")", "0.00005", 0},  // text is exact: a true tie, to even
      {R"(fieldtype="string")", "0.00015", 2},
      {R"(fieldtype="string")", " -1234.56789 ", -12'345'679},
      {R"(fieldtype="string")", "1E3", 10'000'000},
      {R"(fieldtype="date")", "19000101", 20'000},  // the classic date number, 2.0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    const DataSet data_set = header_with({std::string(R"(attrname="v" )") + c.field}, {R"(v=")" + std::string(c.value) + "\""});
    EXPECT_EQ(data_set.currency("v").scaled, c.scaled);
  }
}

TEST(DataSet, CurrencyReadingOfTextUsesTheHostDecimalSeparator) {
  const DataSet de = header_with({R"(attrname="v" fieldtype="string")"}, {R"(v="1234,5")"}, "de_DE");
  EXPECT_EQ(de.currency("v"), Currency{12'345'000});
  // Under de_DE the point is refused; it is not skipped as a grouping mark, which would turn
  // 1234.5 into 12345.
  const DataSet de_point = header_with({R"(attrname="v" fieldtype="string")"}, {R"(v="1234.5")"}, "de_DE");
  EXPECT_EQ(error_of([&] { (void)de_point.currency("v"); }), "'1234.5' is not a valid floating point value");
}

TEST(DataSet, ReadingFailuresCarryTheirExactMessages) {
  // Column e holds empty text, which is not null. Its conversion is therefore attempted and fails,
  // whereas a null cell would read as zero.
  const DataSet data_set = header_with(
      {R"(attrname="Factura_Fecha" fieldtype="string")", R"(attrname="Factura_Total" fieldtype="string")",
       R"(attrname="n" fieldtype="i4")", R"(attrname="b" fieldtype="boolean")", R"(attrname="r" fieldtype="r8")",
       R"(attrname="x" fieldtype="bin.hex")", R"(attrname="e" fieldtype="string")", R"(attrname="u" fieldtype="ui8")"},
      {R"(Factura_Fecha="ma&#241;ana" Factura_Total="12a" n="1" b="true" r="1e300" x="00" e="" u="18446744073709551615")"});
  // Three failures are told apart: text that does not parse, a kind that cannot be converted at
  // all, and a number whose scaled value exceeds 64 bits, as with 1e300 and the largest ui8. The
  // literal is split after \xB1 because the following "a" is a hexadecimal digit and would be
  // taken into the escape.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { (void)data_set.date_time("Factura_Fecha"); }, "''ma\xC3\xB1" "ana'' is not a valid date and time"},
      {[&] { (void)data_set.date_time("e"); }, "'''' is not a valid date and time"},
      {[&] { (void)data_set.currency("Factura_Total"); }, "'12a' is not a valid floating point value"},
      {[&] { (void)data_set.currency("e"); }, "'' is not a valid floating point value"},
      {[&] { (void)data_set.date_time("n"); }, "Cannot access field 'n' as type DateTime"},
      {[&] { (void)data_set.date_time("r"); }, "Cannot access field 'r' as type DateTime"},
      {[&] { (void)data_set.currency("b"); }, "Cannot access field 'b' as type Currency"},
      {[&] { (void)data_set.currency("x"); }, "Cannot access field 'x' as type Currency"},
      {[&] { (void)data_set.currency("r"); }, "Invalid floating point operation"},
      {[&] { (void)data_set.currency("u"); }, "Invalid floating point operation"},
  };
  for (const auto& [reading, message] : cases) EXPECT_EQ(error_of(reading), message);
}

TEST(DataSet, FacturaFechaOfAnotherKindCannotBeReadAsDateTime) {
  // As a day count 40271.5 would be noon on 3 April 2010, but a plain number is not taken for a
  // date.
  const DataSet header = header_with({R"(attrname="Factura_Fecha" fieldtype="r8")"}, {R"(Factura_Fecha="40271.5")"});
  EXPECT_EQ(error_of([&] { (void)header.date_time("Factura_Fecha"); }),
            "Cannot access field 'Factura_Fecha' as type DateTime");
}

TEST(DataSet, DateAndTimeTextIsReadInTheHostFormats) {
  // The order of day and month comes from the locale. Read the wrong way round, 03/04 would still
  // be a valid date, 4 March, and no error would reveal it.
  const DataSet es = header_with({R"(attrname="v" fieldtype="string")"}, {R"(v="03/04/2010 14:38:24")"}, "es_MX");
  EXPECT_EQ(es.date_time("v"), make_date_time({2010, 4, 3}, {14, 38, 24, 0}));
  const DataSet en = header_with({R"(attrname="v" fieldtype="string")"}, {R"(v="4/3/2010 2:38:24 PM")"}, "en_US");
  EXPECT_EQ(en.date_time("v"), make_date_time({2010, 4, 3}, {14, 38, 24, 0}));
}

TEST(DataSet, TextOfADateTimeReadsBackAsTheSameValue) {
  for (const char* locale : {"es_MX", "de_DE", "en_US"}) {
    // The values cover an evening hour, which needs PM under en_US, a midnight whose text has no
    // time part, and noon on a leap day. Their milliseconds are zero because the text does not
    // carry them.
    for (const char* value : {"20101231T23:05:09000", "20100101T00:00:00000", "20000229T12:00:00000"}) {
      SCOPED_TRACE(std::string(locale) + " " + value);
      const DataSet source = header_with({R"(attrname="t" fieldtype="dateTime")"}, {"t=\"" + std::string(value) + "\""}, locale);
      const DataSet copy =
          header_with({R"(attrname="t" fieldtype="string.uni")"}, {"t=\"" + source.text("t") + "\""}, locale);
      EXPECT_EQ(copy.date_time("t"), source.date_time("t"));
    }
  }
}

TEST(DataSet, TrimBlanksRemovesControlsAndSpacesAtBothEnds) {
  // Control characters such as \x01 count as blanks too, while the space inside "Calle 5" stays.
  EXPECT_EQ(trim_blanks(" \t\r\nCalle 5 \x01"), "Calle 5");
  EXPECT_EQ(trim_blanks("   "), "");
  // Where char is signed, these bytes are negative, so a plain comparison with the space character
  // would strip them as well.
  EXPECT_EQ(trim_blanks("\xC3\xA9 "), "\xC3\xA9");  // non-ASCII is never blank
}

}  // namespace
}  // namespace nimbra::data
