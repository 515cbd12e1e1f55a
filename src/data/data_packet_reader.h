// The reader of the XML data packet.
#pragma once

#include <string>
#include <string_view>

#include "data/data_packet.h"

namespace nimbra::data {

// The packet's bytes as UTF-8: UTF-8 when they begin with the byte-order mark,
// or when the XML declaration says encoding "UTF-8" and the bytes are valid
// UTF-8; otherwise each byte is a character of the host's ANSI code page.
// Throws DataSetError "Mismatch in datapacket." when the text does not begin
// with "<" (after the byte-order mark) or its XML declaration is not closed.
std::string decode_packet_text(std::string_view bytes);

// Reads a non-empty packet. Throws DataSetError with one of the messages
// "Mismatch in datapacket." for text or structure it cannot follow, "Invalid
// field type." for a FIELD with an unknown or missing fieldtype, "Datapacket
// contains no meta data." without METADATA; and FieldValueError "Invalid value
// for field '%s'" for a ROW value its column's kind cannot hold.
//
// The XML is read without DTD: a DOCTYPE is refused, and only the XML escapes
// and numeric character references are decoded. Elements the invoice never
// uses (PARAMS, nested rows and fields, change-log state) are passed over.
DataPacket read_data_packet(std::string_view bytes);

}  // namespace nimbra::data
