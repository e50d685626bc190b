#pragma once
// The links of a page's text, found the way a quick scanner finds them without parsing HTML:
// every `href` and then every `src` attribute whose name stands after white space, with an
// "=" after it, and a double-quoted, single-quoted or bare value. Names match in any letter
// case; values come from the original text, trimmed, with "&amp;" read as "&". Comments and
// scripts are not told apart from markup. A pure function; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The non-empty raw link values: all href values in document order, then all src values.
std::vector<std::string> extract_links(std::string_view page);

}  // namespace velmora
