// Small helpers to write data packets by hand in tests.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/regional_settings.h"

namespace nimbra::report::testing {

// A packet with one FIELD per entry of `fields` (the attributes of the FIELD
// element, e.g. R"(attrname="a" fieldtype="i4")") and one ROW per entry of
// `rows` (the attributes of the ROW element).
inline std::string make_packet(std::initializer_list<std::string> fields, std::initializer_list<std::string> rows) {
  std::string text = R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)";
  for (const auto& field : fields) text += "<FIELD " + field + "/>";
  text += R"(</FIELDS><PARAMS/></METADATA><ROWDATA>)";
  for (const auto& row : rows) text += "<ROW " + row + "/>";
  text += "</ROWDATA></DATAPACKET>";
  return text;
}

// Settings that outlive every data set of a test.
inline const platform::RegionalSettings& settings_of(const char* locale) {
  if (std::string(locale) == "de_DE") {
    static const auto de = platform::regional_settings_for("de_DE");
    return de;
  }
  if (std::string(locale) == "en_US") {
    static const auto en = platform::regional_settings_for("en_US");
    return en;
  }
  static const auto es = platform::regional_settings_for("es_MX");
  return es;
}

}  // namespace nimbra::report::testing
