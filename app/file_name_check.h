#pragma once
// Whether text from outside (the service's base ids and device names) may
// name a file. Shared by the PDF download and the INI and shortcut writers,
// so a name one of them refuses is refused by all.
#include <string_view>

namespace orvana {

// True when every character may stand inside a file name on either system:
// well-formed UTF-8 without surrogates, no control character (C0, DEL, C1),
// none of the characters Windows refuses or reads as a path (\ / : * ? " < > |),
// and no bidirectional mark or override, which would make the name show as
// another (an "exe" that reads as "pdf").
bool HasOnlyFileNameCharacters(std::string_view text);

// True when the text is a file name of its own: the characters above, not
// empty, "." or "..", not ending in a dot or a space (Windows drops them, so
// the file would get another name than the one asked for), and no device
// name (CON, NUL, COM1, LPT¹, CONIN$, ...) that Windows would open instead of
// a file, with or without an extension.
bool IsOwnFileName(std::string_view name);

}  // namespace orvana
