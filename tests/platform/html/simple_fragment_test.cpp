// The quick fragment reader against the full HTML parser: for markup it
// accepts it must build exactly the parser's tree, everything else it must
// refuse (and the parser then reads it).
#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>

#include <random>
#include <string>
#include <vector>

#include "platform/html/html_parser.h"
#include "platform/html/simple_fragment.h"

namespace {

using quorvia::html::ParseFragment;
using quorvia::html::ParseFragmentFully;
using quorvia::html::ReadSimpleFragment;

// A tree as text: element names with their attributes in order, text in
// brackets, children in parentheses.
void Describe(const xmlNode* node, std::string& out) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE) {
      out += "[" + std::string(reinterpret_cast<const char*>(node->content)) + "]";
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) {
      out += "{node type " + std::to_string(node->type) + "}";
      continue;
    }
    out += reinterpret_cast<const char*>(node->name);
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
      out += " " + std::string(reinterpret_cast<const char*>(attribute->name)) + "=\"" +
             reinterpret_cast<const char*>(value) + "\"";
      xmlFree(value);
    }
    out += "(";
    Describe(node->children, out);
    out += ")";
  }
}

std::string Describe(const std::vector<xmlNodePtr>& nodes) {
  std::string out;
  for (xmlNodePtr node : nodes) {
    xmlNodePtr next = node->next;
    node->next = nullptr;  // top-level nodes are not linked; describe each alone
    Describe(node, out);
    node->next = next;
  }
  return out;
}

void Free(std::vector<xmlNodePtr>& nodes) {
  for (xmlNodePtr node : nodes) xmlFreeNode(node);
  nodes.clear();
}

class SimpleFragment : public ::testing::Test {
 protected:
  void SetUp() override { doc_ = htmlReadMemory("<html><body></body></html>", 26, nullptr, "UTF-8", 0); }
  void TearDown() override { xmlFreeDoc(doc_); }

  // What the full parser makes of the markup.
  std::string ByParser(const std::string& markup) {
    std::vector<xmlNodePtr> nodes = ParseFragmentFully(doc_, markup);
    std::string tree = Describe(nodes);
    Free(nodes);
    return tree;
  }

  xmlDocPtr doc_ = nullptr;
};

// The mark the toolbar puts after a result link, as the configuration's
// template makes it.
const char kMark[] =
    "<span id=\"qvh-mark-7\" data-more=\"http://ratings.example/siteinfo.php?url=https://www.example.com/a?b=c\" "
    "class=\"qvh-mark qvh-green\"><img class=\"qvh-icon\" title=\"Safe: no threats found.\" alt=\"\" "
    "src=\"res://HarbRes.dll/gif/green_icon.gif\" id=\"qvh-icon-7\" width=\"16\" height=\"16\" tabindex=\"0\">"
    "<span class=\"qvh-layer\" id=\"qvh-layer-7\"><span class=\"qvh-downloads\"><span class=\"qvh-label-downloads\">"
    "</span> <span class=\"qvh-count-red\">0</span> <span class=\"qvh-count-green\">25</span></span><br>"
    "<a class=\"qvh-more\" id=\"qvh-more-7\" href=\"http://ratings.example/siteinfo.php?url=x\">"
    "<span class=\"qvh-label-moreinfo\"></span></a></span></span>";

TEST_F(SimpleFragment, AcceptedMarkupGivesTheParsersTree) {
  const std::string accepted[] = {
      kMark,
      "plain text",
      "  spaced  ",
      "<b>bold</b> <i>italic</i> <em>e</em>\t<strong>s</strong>\n",
      "<span>a <b>b <i>c</i></b> d</span>",
      "<span  class=\"x\"   id=\"y\" >text</span>",
      "<span class=\"\">empty value</span>",
      "caf\xC3\xA9 \xE2\x82\xAC > \" ' = /",
      "<span title=\"a > b ' c\">x</span>",
      "<span>open <b>still open",
      "<br><img src=\"a.png\"><br>tail",
      "<a href=\"x\"><span>in a link</span></a><a href=\"y\">second</a>",
      "<span data-x-1=\"1\">digits and hyphens</span>",
  };
  for (const std::string& markup : accepted) {
    SCOPED_TRACE(markup);
    std::vector<xmlNodePtr> nodes;
    ASSERT_TRUE(ReadSimpleFragment(doc_, markup, &nodes));
    EXPECT_EQ(Describe(nodes), ByParser(markup));
    Free(nodes);
  }
}

TEST_F(SimpleFragment, RefusesWhatOnlyTheParserReadsRight) {
  const std::string refused[] = {
      "",
      "&lt;",
      "a &amp; b",
      "<!-- comment -->",
      "<SPAN>upper</SPAN>",
      "<div>block</div>",
      "<p>paragraph",
      "<a href=\"1\">one<a href=\"2\">two</a></a>",
      "<br/>",
      "<span class=x>unquoted</span>",
      "<span class='x'>single</span>",
      "<span disabled>bare</span>",
      "<span id=\"a\" id=\"b\">twice</span>",
      "<b>mismatched</i>",
      "</span>stray",
      "line\r\nbreak",
      "<span title=\"a&amp;b\">x</span>",
      "<span title=\"a\rb\">x</span>",
      "non-character \xEF\xBF\xBF",
      "</br>",
      "<img></img>",
      "<span\nclass=\"x\">newline in tag</span>",
      "<script>x</script>",
  };
  for (const std::string& markup : refused) {
    SCOPED_TRACE(markup);
    std::vector<xmlNodePtr> nodes;
    EXPECT_FALSE(ReadSimpleFragment(doc_, markup, &nodes));
    EXPECT_TRUE(nodes.empty());
    // The reading the page gets is the parser's.
    std::vector<xmlNodePtr> read = ParseFragment(doc_, markup);
    EXPECT_EQ(Describe(read), ByParser(markup));
    Free(read);
  }
}

// Random markup from the pieces of both kinds: whatever the quick reader
// accepts, it reads as the parser does.
TEST_F(SimpleFragment, RandomMarkupReadsAsTheParserReadsIt) {
  const std::vector<std::string> pieces = {
      "<span>", "</span>", "<b>", "</b>", "<i>", "</i>", "<em>", "</em>", "<strong>", "</strong>", "<a href=\"u\">",
      "</a>", "<br>", "<img src=\"i\">", "<span class=\"c\" id=\"d\">", "text", " ", "  ", "\n", "\t", "x > y",
      "\xC3\xA9", "<div>", "</div>", "<p>", "&amp;", "<!--c-->", "</br>", "<br/>", "\"", "'", "=",
  };
  std::mt19937 random(20261213);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string markup;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) markup += pieces[random() % pieces.size()];
    SCOPED_TRACE(markup);
    std::vector<xmlNodePtr> nodes;
    if (ReadSimpleFragment(doc_, markup, &nodes)) {
      ++accepted;
      EXPECT_EQ(Describe(nodes), ByParser(markup));
      Free(nodes);
    }
  }
  EXPECT_GT(accepted, 300);  // the comparison saw plenty of accepted markup
}

}  // namespace
