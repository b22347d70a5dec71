#pragma once
// Forgiving JSON parser and compact serializer of the service's answers.
#include <memory>
#include <string>
#include <string_view>

#include "formats/json_value.h"

namespace orvana {

// The root of the parse: a Dictionary, a Collection, or the empty value when
// the text does not begin (after filler) with "{" or "[". Never throws; every
// problem is recorded in ParserErrors().
JsonValue ParseJson(std::string_view text);
// ParseJson for a large answer: every object in an array that parses without
// a message waits as its text and is parsed when read (see Dictionary), so
// the tree costs little more than the text, which it keeps alive.
JsonValue ParseJsonKeepingText(std::shared_ptr<const std::string> text);
// Messages of the last ParseJson call on this thread.
const std::string& ParserErrors();

// Compact JSON text of a tree; keys are written unescaped, the empty value as
// nothing, numbers with "." as the decimal point.
std::string ConvertToJson(const JsonValue& value);
std::string EncodeJsonText(std::string_view text);

}  // namespace orvana
