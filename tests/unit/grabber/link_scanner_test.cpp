/*
 * Feeds small pieces of markup to extract_links and compares the addresses it returns, in order.
 */
#include "grabber/link_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Links = std::vector<std::string>;

// The href values come first in page order, then the src values. An attribute name needs a blank
// before it, which rules out data-src, xhref and a match at the very start. Entities are decoded
// once, so &amp;amp; ends as &amp;.
TEST(LinkScanner, FindsHrefThenSrcValuesAsAQuickScannerReadsThem) {
  struct Case {
    const char* page;
    Links links;
  };
  const Case cases[] = {
      {"<a HREF = 'a.pdf'>", {"a.pdf"}},
      {"<a\thref\n=\r\n\"t.zip\">", {"t.zip"}},
      {"<img src=\"1.png\"><a href=\"2.html\"><a href=\"3.html\">", {"2.html", "3.html", "1.png"}},
      {"<img data-src=\"x.png\" src=\"y.png\">", {"y.png"}},
      {"<a xhref=\"no\" href=\"yes\">", {"yes"}},
      {"<a href=\"a?x=1&amp;y=2&amp;amp;\">", {"a?x=1&y=2&amp;"}},
      {"<a href=b.zip>x</a> <a href=c.zip\n>", {"b.zip", "c.zip"}},
      {"<a href=\"  spaced.zip \">", {"spaced.zip"}},
      {"<a HREF=\"\xC3\x9Cn.pdf\">", {"\xC3\x9Cn.pdf"}},   // taken from the original text
      {"href=\"first\" <a href=\"second\">", {"second"}},  // the very start of the page
      {"<a href>text</a>", {}},
      {"<a href=\" \"> <link href=>", {}},
      {"<a href=\"open", {}},
      {"<a href=", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_links(c.page), c.links) << c.page;
  }
}

}  // namespace
}  // namespace velmora
