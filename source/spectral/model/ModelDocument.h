#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace nn
{

// Parses a model file's JSON text into the very document nlohmann::json::parse
// gives, several times faster for files made mostly of long base64 strings.
//
// nlohmann's lexer copies every string one character at a time, which is most
// of the cost of a file of 5 MB of weights. Here a first pass lifts out every
// string value that needs no unescaping (printable ASCII without '"' or '\'),
// the lexer reads the rest with each lifted string left empty, and a parser
// callback copies the lifted text back in as each string arrives.
//
// Throws nlohmann::json::parse_error exactly as json::parse does on the same
// text: a faulty file is parsed again as written, so the message names the
// fault's position in the file itself.
nlohmann::json parseModelDocument (std::string_view text);

} // namespace nn
