/*
 * Loads small XML packets into the invoice header data set and checks the columns, cell values,
 * row counts and error texts that result. Most tests go through single_value, which wraps one
 * FIELD and one ROW, or through load_error, which turns a failed load into its message. The
 * encoding tests assemble raw bytes with packet_with_value instead, because the first bytes of the
 * packet decide how the rest is decoded. No data set is shared between tests, and the host
 * settings are es_MX throughout, so expected dates read day first.
 */
#include "data/data_packet_reader.h"

#include <gtest/gtest.h>

#include "packet_fixture.h"
#include "data/data_set.h"
#include "data/data_set_error.h"
#include "invoice/invoice_data_sets.h"

namespace nimbra::data {

using invoice::make_header_data_set;
namespace {

using testing::make_packet;
using testing::settings_of;

// Gives the text of the DataSetError that the load throws, or "(loaded)" when it succeeds, so a
// packet accepted by mistake shows up as a plain text mismatch. Exceptions of another type are not
// caught here and fail the test by themselves.
std::string load_error(std::string_view packet) {
  DataSet header = make_header_data_set(settings_of("es_MX"));
  try {
    header.load_packet(packet);
  } catch (const DataSetError& error) {
    return error.what();
  }
  return "(loaded)";
}

// One column of the given FIELD attributes and one ROW with value `text`.
DataSet single_value(const std::string& field, const std::string& text) {
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  // Both strings are pasted into the markup as they are. The value must therefore already be
  // escaped: a double quote inside it has to be written as &quot; or it would end the attribute.
  data_set.load_packet(make_packet({R"(attrname="v" )" + field}, {R"(v=")" + text + R"(")"}));
  return data_set;
}

// The value is what the packet holds and the text is what as_text gives back. They differ where
// reading normalises: "+7" comes back as "7" and "2.5E-3" as "0.0025".
struct KindCase {
  const char* field;
  const char* value;
  const char* kind;
  const char* text;
};

// SUBTYPE refines the kind that fieldtype selects: r8 alone is Float, with Money it is Currency. A
// ui8 value above 9223372036854775807 keeps the kind LargeInt but still prints as unsigned. An r4
// value passes through single precision, so 0.1 prints as 0.100000001490116. Date-time text leaves
// out the milliseconds without rounding (59999 prints as 59), leaves out a midnight time
// altogether, and shows the local time of a value with an offset unshifted.
TEST(DataPacketReader, EveryFieldTypeLoadsWithItsKindAndReadsBack) {
  const KindCase cases[] = {
      {R"(fieldtype="string" WIDTH="10")", "Hola", "String", "Hola"},
      {R"(fieldtype="string" SUBTYPE="FixedChar" WIDTH="4")", "ABCD", "FixedChar", "ABCD"},
      {R"(fieldtype="string" SUBTYPE="Guid" WIDTH="38")", "{0}", "Guid", "{0}"},
      {R"(fieldtype="string.uni" WIDTH="20")", "Hola", "WideString", "Hola"},
      {R"(fieldtype="string.uni" SUBTYPE="FixedChar")", "Hola", "FixedWideChar", "Hola"},
      {R"(fieldtype="i1")", "-128", "ShortInt", "-128"},
      {R"(fieldtype="i2")", "32767", "SmallInt", "32767"},
      {R"(fieldtype="i4")", "-2147483648", "Integer", "-2147483648"},
      {R"(fieldtype="int")", "+7", "Integer", "7"},
      {R"(fieldtype="i4" SUBTYPE="Autoinc")", "3", "AutoInc", "3"},
      {R"(fieldtype="i8")", "-9223372036854775808", "LargeInt", "-9223372036854775808"},
      {R"(fieldtype="ui1")", "255", "Byte", "255"},
      {R"(fieldtype="ui2")", "65535", "Word", "65535"},
      {R"(fieldtype="ui4")", "4294967295", "LongWord", "4294967295"},
      {R"(fieldtype="uint")", "0", "LongWord", "0"},
      {R"(fieldtype="ui8")", "9223372036854775807", "LargeInt", "9223372036854775807"},
      {R"(fieldtype="ui8")", "9223372036854775808", "LargeInt", "9223372036854775808"},
      {R"(fieldtype="ui8")", "+18446744073709551615", "LargeInt", "18446744073709551615"},
      {R"(fieldtype="r4")", "0.1", "Single", "0.100000001490116"},
      {R"(fieldtype="r8")", "1234.5678", "Float", "1234.5678"},
      {R"(fieldtype="r8" SUBTYPE="Money")", "-0.5", "Currency", "-0.5"},
      {R"(fieldtype="r8")", "2.5E-3", "Float", "0.0025"},
      {R"(fieldtype="r10")", "1.5e300", "Extended", "1.5E300"},
      {R"(fieldtype="fixed" WIDTH="10" DECIMALS="2")", "12.34", "BCD", "12.34"},
      {R"(fieldtype="fixedFMT" WIDTH="20" DECIMALS="4")", "-0.0001", "FMTBcd", "-0.0001"},
      {R"(fieldtype="boolean")", "TRUE", "Boolean", "True"},
      {R"(fieldtype="boolean")", "false", "Boolean", "False"},
      {R"(fieldtype="date")", "20100403", "Date", "03/04/2010"},
      {R"(fieldtype="time")", "14:38:24000", "Time", "14:38:24"},
      {R"(fieldtype="dateTime")", "20100403T14:38:24000", "DateTime", "03/04/2010 14:38:24"},
      {R"(fieldtype="dateTime")", "20100403T00:00:00000", "DateTime", "03/04/2010"},
      {R"(fieldtype="SQLdateTime")", "19991231T23:59:59999", "TimeStamp", "31/12/1999 23:59:59"},
      {R"(fieldtype="SQLdateTimeOffset")", "20100403T14:38:24000+05:00", "TimeStampOffset", "03/04/2010 14:38:24"},
      {R"(fieldtype="bin.hex")", "AAEC", "Bytes", "AAEC"},
      {R"(fieldtype="bin.hex" SUBTYPE="Binary")", "AAEC", "Blob", "AAEC"},
      {R"(fieldtype="nested")", "", "DataSet", ""},
      {R"(fieldtype="struct")", "", "ADT", ""},
      {R"(fieldtype="IntArray")", "", "Array", ""},
      {R"(fieldtype="UIntArray")", "", "Array", ""},
  };
  for (const auto& c : cases) {
    // The cases share the same two expectations, so the trace is what tells which field type
    // failed.
    SCOPED_TRACE(c.field);
    const DataSet data_set = single_value(c.field, c.value);
    const Field field = data_set.field("v");
    EXPECT_EQ(kind_name(field.kind()), c.kind);
    EXPECT_EQ(field.as_text(), c.text);
  }
}

// Flags are accepted in any of the letter cases used here: "TRUE", "true" and "True" all set their
// flag.
TEST(DataPacketReader, FieldAttributesFillTheColumn) {
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  data_set.load_packet(make_packet(
      {R"(attrname="s" fieldtype="string" WIDTH="30" readonly="TRUE" required="true" hidden="false" fieldname="Serie")",
       R"(tagname="t" fieldtype="fixed" WIDTH="12" DECIMALS="3" linkfield="True")"},
      {R"(s="x" t="1.5")"}));
  // This has to stop the test on a mismatch, because the lines below index both columns and would
  // otherwise read past the end.
  ASSERT_EQ(data_set.columns().size(), 2u);
  const Column& s = data_set.columns()[0];
  EXPECT_EQ(s.name, "s");
  EXPECT_EQ(s.display_name, "Serie");
  EXPECT_EQ(s.size, 30);
  EXPECT_TRUE(s.read_only);
  EXPECT_TRUE(s.required);
  EXPECT_FALSE(s.hidden);
  const Column& t = data_set.columns()[1];
  EXPECT_EQ(t.name, "t");  // tagname in place of attrname
  // For a fixed field the size is the number of decimals and WIDTH goes to the precision, giving 3
  // and 12. For the string column above, WIDTH itself is the size, 30.
  EXPECT_EQ(t.size, 3);
  EXPECT_EQ(t.precision, 12);
  EXPECT_TRUE(t.link_field);
  // The three decimals of the column do not pad the text to "1.500".
  EXPECT_EQ(data_set.text("t"), "1.5");
}

// Many values lie one step outside a limit: 128 for i1, -32769 for i2, and 18446744073709551616,
// one more than ui8 can hold. 1e39 would fit a double but not the single precision of r4. The
// others break the notation: a leading blank, a decimal comma, hexadecimal, a day that does not
// exist, year 0, or a seconds field of 60 or of six digits.
TEST(DataPacketReader, ValuesTheirKindCannotHoldFail) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(fieldtype="i1")", "128"},          {R"(fieldtype="ui1")", "-1"},
      {R"(fieldtype="i2")", "-32769"},       {R"(fieldtype="i4")", "1.5"},
      {R"(fieldtype="i4")", " 1"},           {R"(fieldtype="ui8")", "18446744073709551616"},
      {R"(fieldtype="ui8")", "-1"},          {R"(fieldtype="ui8")", "1.0"},
      {R"(fieldtype="r8")", "1,5"},          {R"(fieldtype="r8")", "nan"},
      {R"(fieldtype="r8")", "inf"},          {R"(fieldtype="r8")", "0x10"},
      {R"(fieldtype="r8")", "1e999"},        {R"(fieldtype="r4")", "1e39"},
      {R"(fieldtype="boolean")", "yes"},     {R"(fieldtype="date")", "2010043"},
      {R"(fieldtype="date")", "20100230"},   {R"(fieldtype="date")", "00000101"},
      {R"(fieldtype="time")", "24:00:00"},   {R"(fieldtype="time")", "14:60:00"},
      {R"(fieldtype="time")", "14:38:60000"}, {R"(fieldtype="time")", "14:38"},
      {R"(fieldtype="time")", "14:38:240000"}, {R"(fieldtype="dateTime")", "20100403 14:38:24"},
  };
  for (const auto& [field, value] : cases) {
    SCOPED_TRACE(std::string(field) + " " + value);
    // The message names the data set and the field but not the rejected value, so one expected
    // text serves every case and the trace has to supply the value.
    EXPECT_EQ(load_error(make_packet({std::string(R"(attrname="v" )") + field}, {std::string(R"(v=")") + value + "\""})),
              "cdsFactura: Invalid value for field 'v'");
  }
}

// Only text tells an empty value from a missing one: v="" in a string column is a non-null empty
// string, while in an integer or date-time column it becomes null instead of failing to parse.
TEST(DataPacketReader, EmptyValueOfANonTextKindIsNull) {
  EXPECT_TRUE(single_value(R"(fieldtype="i4")", "").field("v").is_null());
  EXPECT_TRUE(single_value(R"(fieldtype="dateTime")", "").field("v").is_null());
  const DataSet text = single_value(R"(fieldtype="string")", "");
  EXPECT_FALSE(text.field("v").is_null());
  EXPECT_EQ(text.text("v"), "");
}

// The part after the last colon is two digits of seconds followed by three of milliseconds, filled
// up with zeros on the right. "245" becomes 24500, which is 24 s and 500 ms, and "2" becomes
// 20000, which is 20 s and not 2 s.
TEST(DataPacketReader, TimeSecondsFieldIsPaddedOnTheRight) {
  const auto time = [](const char* text) { return single_value(R"(fieldtype="time")", text).date_time("v"); };
  EXPECT_EQ(time("14:38:24"), time("14:38:24000"));
  EXPECT_EQ(time("14:38:24000"), make_time({14, 38, 24, 0}));
  EXPECT_EQ(time("14:38:245"), make_time({14, 38, 24, 500}));
  EXPECT_EQ(time("14:38:2"), make_time({14, 38, 20, 0}));
  EXPECT_EQ(time("00:00:00001"), make_time({0, 0, 0, 1}));
  // The time half of a dateTime follows the same rule: 24123 is 24 s and 123 ms.
  EXPECT_EQ(single_value(R"(fieldtype="dateTime")", "20100403T14:38:24123").date_time("v"),
            make_date_time({2010, 4, 3}, {14, 38, 24, 123}));
  // Years 9999 and 1 are both accepted; year 0 is among the values that fail above.
  EXPECT_EQ(single_value(R"(fieldtype="date")", "99991231").date_time("v"), make_date_time({9999, 12, 31}));
  EXPECT_EQ(single_value(R"(fieldtype="date")", "00010101").date_time("v"), make_date_time({1, 1, 1}));
}

// The leading zeros do not make the references octal: &#013; is decimal 13, a carriage return, and
// &#092; is decimal 92, a backslash. Only the x form is hexadecimal, so &#x41; is 65, the letter
// A.
TEST(DataPacketReader, XmlEscapesAndNumericReferencesDecode) {
  const DataSet data_set = single_value(R"(fieldtype="string" WIDTH="40")",
                                        "&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;&#013;&#010;&#009;&#092;&#x41;");
  EXPECT_EQ(data_set.text("v"), "<a> & \"b\" 'c'\r\n\t\\A");
}

// The carriage return and line feed count as one line break and give one space, not two; the tab
// gives a space of its own.
TEST(DataPacketReader, LiteralLineBreaksInAttributesAreNormalisedToSpaces) {
  // The reason packets write line breaks as character references.
  EXPECT_EQ(single_value(R"(fieldtype="string")", "a\r\nb\tc").text("v"), "a b c");
}

// Only the five entities predefined by XML and numeric references are replaced. Another name stays
// in the text with its ampersand and semicolon, and the load still succeeds.
TEST(DataPacketReader, UnknownEntitiesAreNotExpanded) {
  EXPECT_EQ(single_value(R"(fieldtype="string")", "&nbsp;&foo;").text("v"), "&nbsp;&foo;");
}

// ---------------------------------------------------------------------------
// Character encoding

std::string read_text(std::string_view packet) {
  // The packet must define a column v. The text comes back as UTF-8 whatever encoding the packet
  // was in, so results can be compared byte by byte.
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  data_set.load_packet(packet);
  return data_set.text("v");
}

// The prologue goes first because a byte-order mark or a declaration counts only at the very
// start. The value is appended byte for byte, without conversion. The column is string.uni so that
// the narrowing to the ANSI code page, which string columns undergo, cannot hide a decoding error.
std::string packet_with_value(std::string_view prologue, std::string_view value) {
  std::string text(prologue);
  text += R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="v" fieldtype="string.uni"/>)";
  text += R"(</FIELDS></METADATA><ROWDATA><ROW v=")";
  text += value;
  text += R"("/></ROWDATA></DATAPACKET>)";
  return text;
}

// A byte-order mark settles on UTF-8. Without one, a UTF-8 declaration is followed only if the
// bytes really are valid UTF-8; in the remaining cases the packet is read as Windows-1252.
TEST(DataPacketReader, EncodingRuleReadsTheSameCharacters) {
  const std::string expected = "Jos\xC3\xA9 \xE2\x82\xAC \xC3\xB1";  // "José € ñ" in UTF-8
  // Byte 80 is the euro sign in Windows-1252 but a control character in ISO 8859-1, so this value
  // tells the two apart. E9 followed by a space is also invalid UTF-8, which is what triggers the
  // fallback in the last case.
  const std::string ansi = "Jos\xE9 \x80 \xF1";                       // the same in Windows-1252
  const std::pair<std::string, std::string> cases[] = {
      {"ANSI without declaration", packet_with_value("", ansi)},
      {"ANSI with a declaration naming it",
       packet_with_value(R"(<?xml version="1.0" encoding="windows-1252"?>)", ansi)},
      {"UTF-8 with byte-order mark", packet_with_value("\xEF\xBB\xBF", expected)},
      {"UTF-8 with byte-order mark and declaration",
       packet_with_value("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>", expected)},
      {"UTF-8 declared", packet_with_value(R"(<?xml version="1.0" encoding="UTF-8"?>)", expected)},
      {"UTF-8 declared in lower case", packet_with_value(R"(<?xml version='1.0' encoding='utf-8' ?>)", expected)},
      {"UTF-8 declared over invalid UTF-8 falls back to ANSI",
       packet_with_value(R"(<?xml version="1.0" encoding="UTF-8"?>)", ansi)},
  };
  for (const auto& [name, packet] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_text(packet), expected);
  }
}

// The content is not used to guess the encoding. C3 A9 would be a valid é, but without a mark or
// declaration each byte is one Windows-1252 character, and each of those takes two bytes in the
// result.
TEST(DataPacketReader, UndeclaredUtf8IsReadAsAnsi) {
  EXPECT_EQ(read_text(packet_with_value("", "\xC3\xA9")), "\xC3\x83\xC2\xA9");  // "Ã©"
}

// The three bytes E4 B8 AD are one character, so the string column gets a single question mark for
// them. The é after it exists in Windows-1252 and survives.
TEST(DataPacketReader, EightBitTextHoldsWhatTheAnsiCodePageHolds) {
  const std::string packet = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)") +
                             R"(<DATAPACKET><METADATA><FIELDS><FIELD attrname="a" fieldtype="string" WIDTH="9"/>)" +
                             R"(<FIELD attrname="w" fieldtype="string.uni" WIDTH="9"/></FIELDS></METADATA>)" +
                             "<ROWDATA><ROW a=\"\xE4\xB8\xAD\xC3\xA9\" w=\"\xE4\xB8\xAD\xC3\xA9\"/></ROWDATA></DATAPACKET>";
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  data_set.load_packet(packet);
  EXPECT_EQ(data_set.text("a"), "?\xC3\xA9");              // no CJK in Windows-1252
  EXPECT_EQ(data_set.text("w"), "\xE4\xB8\xAD\xC3\xA9");   // 16-bit text keeps it
}

// The width counts characters, not the bytes of the returned UTF-8: four é cut to width 3 leave
// three characters in six bytes. Text that is too long is shortened without an error, and a field
// without WIDTH has no limit, as the 300 characters show.
TEST(DataPacketReader, EightBitTextIsCutAtItsWidthInCharacters) {
  EXPECT_EQ(single_value(R"(fieldtype="string" WIDTH="5")", "abcdefgh").text("v"), "abcde");
  EXPECT_EQ(single_value(R"(fieldtype="string" WIDTH="3")", "\xE9\xE9\xE9\xE9").text("v"), "\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(single_value(R"(fieldtype="string")", std::string(300, 'x')).text("v"), std::string(300, 'x'));
}

// The byte-order mark is removed from the result. It also rules out the fallback to ANSI that a
// mere declaration allows, so FF becomes the replacement character U+FFFD, bytes EF BF BD, and not
// the ÿ of Windows-1252.
TEST(DataPacketReader, DecodePacketText) {
  EXPECT_EQ(decode_packet_text("\xEF\xBB\xBF<a/>"), "<a/>");
  EXPECT_EQ(decode_packet_text("<a>\xE9</a>"), "<a>\xC3\xA9</a>");
  // After a byte-order mark, invalid sequences cannot survive into the text.
  EXPECT_EQ(decode_packet_text("\xEF\xBB\xBF<a>\xFF</a>"), "<a>\xEF\xBF\xBD</a>");
}

// ---------------------------------------------------------------------------
// Structure

TEST(DataPacketReader, DuplicateColumnNamesGetTheFirstFreeSuffix) {
  // Names clash regardless of case, and a renamed column keeps its own spelling. "A" clashes with
  // "a" and becomes A_1; the packet's own "a_1" then clashes with that and becomes a_1_1; the last
  // "a" finds _1 taken and gets a_2. The row repeats the attribute a, which XML itself forbids, so
  // the reader has to tolerate duplicates.
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  data_set.load_packet(make_packet({R"(attrname="a" fieldtype="i4")", R"(attrname="A" fieldtype="i4")",
                                    R"(attrname="a_1" fieldtype="i4")", R"(attrname="a" fieldtype="i4")"},
                                   {R"(a="1" A="2" a_1="3" a="4")"}));
  std::vector<std::string> names;
  for (const auto& column : data_set.columns()) names.push_back(column.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "A_1", "a_1_1", "a_2"}));
  // The n-th attribute of a repeated name fills the n-th column of that name.
  EXPECT_EQ(data_set.text("a"), "1");
  // Attributes are matched by the names written in the packet, not by the renamed ones: a_1="3"
  // goes to a_1_1, although A_1 equals a_1 when case is ignored.
  EXPECT_EQ(data_set.text("A_1"), "2");
  EXPECT_EQ(data_set.text("a_1_1"), "3");
  EXPECT_EQ(data_set.text("a_2"), "4");
}

TEST(DataPacketReader, LargePacketsCostWhatTheyHold) {
  // Thousands of columns of one name: each gets its suffix without rescanning
  // the others, and the n-th attribute still fills the n-th column.
  constexpr int columns = 20000;
  // No time limit is checked here. Comparing each name with all earlier ones would take about 200
  // million comparisons and would show only as a slow run.
  std::string packet = "<DATAPACKET><METADATA><FIELDS>";
  for (int i = 0; i < columns; ++i) packet += R"(<FIELD attrname="a" fieldtype="i4"/>)";
  packet += "</FIELDS></METADATA><ROWDATA><ROW";
  for (int i = 0; i < columns; ++i) packet += " a=\"" + std::to_string(i) + "\"";
  // Rows without values hold no cells: thousands of them next to thousands of
  // columns stay small.
  packet += "/>";
  // With a cell stored for every column, these 5,000 rows would take 100 million cells. They still
  // count as rows, hence 5,001 together with the filled one.
  for (int i = 0; i < 5000; ++i) packet += "<ROW/>";
  packet += "</ROWDATA></DATAPACKET>";
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  data_set.load_packet(packet);
  ASSERT_EQ(data_set.columns().size(), static_cast<std::size_t>(columns));
  // The first column keeps the plain name, so the last of the 20,000 ends in 19999, which is also
  // the value the loop gave it.
  EXPECT_EQ(data_set.columns().back().name, "a_19999");
  EXPECT_EQ(data_set.text("a_19999"), "19999");
  EXPECT_EQ(data_set.row_count(), 5001u);
}

TEST(DataPacketReader, FeaturesTheInvoiceNeverUsesAreAccepted) {
  const std::string packet =
      R"(<?xml version="1.0" standalone="yes"?><!-- written by hand --><DATAPACKET Version="2.0"><METADATA>)"
      R"(<FIELDS><FIELD attrname="id" fieldtype="i4" required="true"/>)"
      R"(<FIELD attrname="Lines" fieldtype="nested"><FIELDS><FIELD attrname="x" fieldtype="i4"/></FIELDS>)"
      R"(<PARAMS CHANGE_LOG="1 0 4"/></FIELD><FIELD attrname="RowState" fieldtype="i4"/></FIELDS>)"
      R"(<PARAMS CHANGE_LOG="1 0 4 2 1 8" DATASET_DELTA="1" LCID="2058" PRIMARY_KEY="1"/>)"
      R"(<INDEXDEFS/></METADATA><ROWDATA><ROW RowState="4" id="7"><Lines><ROWLines x="1"/></Lines></ROW>)"
      R"(<ROW RowState="8" id="8"/><EXTRA/></ROWDATA></DATAPACKET>)";
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  data_set.load_packet(packet);
  // The column x belongs to the nested field and must not appear at this level.
  ASSERT_EQ(data_set.columns().size(), 3u);
  // ROWLines lies inside a row and EXTRA is not a ROW, so neither is counted.
  EXPECT_EQ(data_set.row_count(), 2u);
  EXPECT_EQ(data_set.text("id"), "7");
  // The nested rows are passed over: the column exists but stays null even though the row has a
  // Lines element.
  EXPECT_TRUE(data_set.field("Lines").is_null());
  // A column may itself be called RowState; then the attribute is its value.
  EXPECT_EQ(data_set.text("RowState"), "4");
}

// The packet's own failures come without the data set's name; only an empty
// packet names it.
TEST(DataPacketReader, StructureFailures) {
  // These fields are valid on their own, so a case that includes them can fail only through what
  // surrounds them.
  const std::string fields = R"(<METADATA><FIELDS><FIELD attrname="a" fieldtype="i4"/></FIELDS></METADATA>)";
  // The length 14 is given explicitly because a string built from the literal alone would end at
  // its zero byte. A packet starting with that byte is treated as empty, while a leading space or
  // stray text is a mismatch. Field type names are case-sensitive: "String" is refused where
  // "string" loads.
  const std::pair<std::string, std::string> cases[] = {
      {"", "cdsFactura: Missing data provider or data packet"},
      {std::string("\0<DATAPACKET/>", 14), "cdsFactura: Missing data provider or data packet"},
      {"hello", "Mismatch in datapacket."},
      {" <DATAPACKET/>", "Mismatch in datapacket."},
      {"\xEF\xBB\xBF", "Mismatch in datapacket."},
      {"\xEF\xBB\xBFx<DATAPACKET/>", "Mismatch in datapacket."},
      {"<?xml version=\"1.0\"<DATAPACKET>" + fields + "</DATAPACKET>", "Mismatch in datapacket."},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"", "Mismatch in datapacket."},
      {"<DATAPACKET>" + fields, "Mismatch in datapacket."},
      {"<PACKET>" + fields + "</PACKET>", "Mismatch in datapacket."},
      {"<DATAPACKET>" + fields + "</DATAPACKET><DATAPACKET/>", "Mismatch in datapacket."},
      {"<!DOCTYPE DATAPACKET [<!ENTITY e \"x\">]><DATAPACKET>" + fields + "</DATAPACKET>",
       "Mismatch in datapacket."},
      {make_packet({R"(fieldtype="i4")"}, {}), "Mismatch in datapacket."},
      {make_packet({R"(attrname="" tagname="" fieldtype="i4")"}, {}), "Mismatch in datapacket."},
      {make_packet({R"(attrname="a" fieldtype="string" WIDTH="wide")"}, {}), "Mismatch in datapacket."},
      {make_packet({R"(attrname="a" fieldtype="string" WIDTH="-1")"}, {}), "Mismatch in datapacket."},
      {make_packet({R"(attrname="a")"}, {}), "Invalid field type."},
      {make_packet({R"(attrname="a" fieldtype="varchar")"}, {}), "Invalid field type."},
      {make_packet({R"(attrname="a" fieldtype="String")"}, {}), "Invalid field type."},
      {make_packet({R"(attrname="a" fieldtype="")"}, {}), "Invalid field type."},
      {"<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>", "Datapacket contains no meta data."},
  };
  for (const auto& [packet, message] : cases) {
    SCOPED_TRACE(packet);
    EXPECT_EQ(load_error(packet), message);
  }
}

TEST(DataPacketReader, AFieldWithoutNameFailsBeforeItsType) {
  // The field has two faults, a missing name and an unknown type. The message shows which check
  // comes first.
  EXPECT_EQ(load_error(make_packet({R"(fieldtype="bogus")"}, {})), "Mismatch in datapacket.");
}

// Only a missing METADATA element is an error. An empty one opens the data set with no columns,
// and a missing ROWDATA simply means no rows.
TEST(DataPacketReader, MetadataWithoutFieldsOrRowsIsAnEmptyTable) {
  DataSet data_set = make_header_data_set(settings_of("es_MX"));
  data_set.load_packet("<DATAPACKET Version=\"2.0\"><METADATA/></DATAPACKET>");
  EXPECT_TRUE(data_set.active());
  EXPECT_TRUE(data_set.columns().empty());
  EXPECT_EQ(data_set.row_count(), 0u);
}

}  // namespace
}  // namespace nimbra::data
