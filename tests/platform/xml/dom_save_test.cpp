// Changing attributes, saving to a file and loading the result again, the
// way the stored copy of the toolbar layout travels.

#include <string>
#include <vector>

#include "tests/platform/xml/test_support.h"

namespace {

using namespace xml_test;

// The prefix binding that LoadLayout sets as SelectionNamespaces, so that the XPath strings below
// can use toolband:. It affects only selection, not the document's own declarations.
constexpr char16_t kLayoutNamespaces[] = u"xmlns:toolband='http://toolband.example.com/toolband'";

// Gets the element interface of a node. A failed query records a non-fatal test failure and
// returns an empty pointer.
ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node) {
  ComPtr<IXMLDOMElement> element;
  EXPECT_EQ(node->QueryInterface(&element), S_OK);
  return element;
}

// Expects both the HRESULT and the success flag, then binds the selection prefix. It is used for
// the resource and for each reloaded copy, so the same XPath works on both.
ComPtr<IXMLDOMDocument> LoadLayout(const std::u16string& source) {
  ComPtr<IXMLDOMDocument> doc = NewDocument();
  LoadResult r = Load(doc.Get(), source);
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.success, VARIANT_TRUE);
  EXPECT_EQ(doc->setProperty(CComBSTR(u"SelectionNamespaces"), CComVariant(kLayoutNamespaces)), S_OK);
  return doc;
}

// Uses folder_ from TempFolderTest as the place for saved files.
class DomSave : public TempFolderTest {};

TEST_F(DomSave, SetAttributeSaveAndReloadRoundTrip) {
  ComPtr<IXMLDOMDocument> doc = LoadLayout(u"res://XmlTestLib.dll/ToolBandLayout.xml");
  // child::* selects element children only, so the count of 2 ignores whitespace text between
  // them.
  auto top = Select(SelectOne(doc.Get(), u"/toolband:toolband").Get(), u"child::*");
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(AsElement(top[0].Get())->setAttribute(CComBSTR(u"disabled"), CComVariant(u"0")), S_OK);
  // Giving the two children different disabled values lets the selection below pick the second one
  // by value alone.
  EXPECT_EQ(AsElement(top[1].Get())->setAttribute(CComBSTR(u"disabled"), CComVariant(u"1")), S_OK);
  // An existing attribute is replaced, markup characters and all.
  EXPECT_EQ(AsElement(top[1].Get())->setAttribute(CComBSTR(u"caption"), CComVariant(u"a & b < \"c\" 'd' \u263A\t")),
            S_OK);
  // Values that are not strings are written as text.
  EXPECT_EQ(AsElement(top[0].Get())->setAttribute(CComBSTR(u"width"), CComVariant(int32_t{-5})), S_OK);
  // Changes are seen at once, through new selections too.
  EXPECT_EQ(Attribute(SelectOne(doc.Get(), u"//toolband:button[@disabled='1']").Get(), u"command"), "Test.About");

  std::string path = folder_ + "/saved.xml";
  const std::u16string targets[] = {quorvia::Utf8ToUtf16(path), quorvia::Utf8ToUtf16("file://" + path)};
  for (const std::u16string& target : targets) {
    SCOPED_TRACE(U8(target));
    // Removing the file first makes the reload read what this save wrote, not the previous pass's
    // output.
    std::filesystem::remove(path);
    ASSERT_EQ(doc->save(CComVariant(target)), S_OK);

    ComPtr<IXMLDOMDocument> copy = LoadLayout(target);
    auto again = Select(SelectOne(copy.Get(), u"/toolband:toolband").Get(), u"child::*");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(Attribute(again[0].Get(), u"disabled"), "0");
    // The integer -5 set above comes back as the text "-5".
    EXPECT_EQ(Attribute(again[0].Get(), u"width"), "-5");
    // An attribute that was never touched survives unchanged from the resource.
    EXPECT_EQ(Attribute(again[0].Get(), u"caption"), "Indicator");
    EXPECT_EQ(Attribute(again[1].Get(), u"disabled"), "1");
    // A literal tab in an attribute value becomes a space on reload under XML's attribute
    // normalisation. The exact match therefore shows that save escapes the tab along with the
    // quotes and markup characters.
    EXPECT_EQ(Attribute(again[1].Get(), u"caption"), "a & b < \"c\" 'd' \u263A\t");
    // The first child's own three element children are still there after the round trip.
    EXPECT_EQ(Select(again[0].Get(), u"child::*").size(), 3u);
    EXPECT_EQ(Attribute(SelectOne(copy.Get(), u"/toolband:toolband").Get(), u"name"), "Test Band");
  }
}

TEST_F(DomSave, SaveKeepsTheDocumentsEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    // When declared is null, the saved bytes are not searched and only the reload is checked.
    const char* declared;  // expected in the saved file's declaration, or null
  } cases[] = {
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\">\xFC</a>", "ISO-8859-1"},
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"\xC3\xA9\">\xC3\xBC</a>", "UTF-8"},
      {"no declaration", "<a v=\"\xC3\xA9\">\xC3\xBC</a>", nullptr},
      {"UTF-16", std::string("\xFF\xFE<\0a\0 \0v\0=\0\"\0\xE9\0\"\0>\0\xFC\0<\0/\0a\0>\0", 30), nullptr},
  };
  // Every case saves to the same saved.xml, overwriting the previous case's file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IXMLDOMDocument> doc = LoadText(folder_, c.bytes);
    ComPtr<IXMLDOMNode> a = SelectOne(doc.Get(), u"/a");
    ASSERT_TRUE(a);
    // Adds a non-ASCII value that was not in the source, so the chosen encoding must also cover
    // new text.
    ASSERT_EQ(AsElement(a.Get())->setAttribute(CComBSTR(u"w"), CComVariant(u"\u00E0")), S_OK);
    std::string path = folder_ + "/saved.xml";
    ASSERT_EQ(doc->save(CComVariant(quorvia::Utf8ToUtf16(path))), S_OK);
    if (c.declared) {
      EXPECT_NE(ReadBytes(path).find(std::string("encoding=\"") + c.declared + "\""), std::string::npos)
          << ReadBytes(path);
    }

    // Loaded with NewDocument and Load rather than LoadLayout, because these documents use no
    // toolband prefix.
    ComPtr<IXMLDOMDocument> copy = NewDocument();
    ASSERT_EQ(Load(copy.Get(), quorvia::Utf8ToUtf16(path)).hr, S_OK);
    ComPtr<IXMLDOMNode> b = SelectOne(copy.Get(), u"/a");
    ASSERT_TRUE(b);
    EXPECT_EQ(Text(b.Get()), "\u00FC");
    EXPECT_EQ(Attribute(b.Get(), u"v"), "\u00E9");
    EXPECT_EQ(Attribute(b.Get(), u"w"), "\u00E0");
  }
}

// A document that names UTF-7 (its ASCII text reads the same in UTF-8)
// would be saved with even its declaration in UTF-7, which no reader can
// open again: it is saved in UTF-8, and a stored layout survives.
TEST_F(DomSave, SaveInAnEncodingThatCouldNotBeReadBackWritesUtf8) {
  ComPtr<IXMLDOMDocument> doc =
      LoadText(folder_, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-7\"?><a v=\"x\">y</a>");
  ComPtr<IXMLDOMNode> a = SelectOne(doc.Get(), u"/a");
  ASSERT_TRUE(a);
  ASSERT_EQ(AsElement(a.Get())->setAttribute(CComBSTR(u"w"), CComVariant(u"\u00E0")), S_OK);
  const std::string path = folder_ + "/saved.xml";
  ASSERT_EQ(doc->save(CComVariant(quorvia::Utf8ToUtf16(path))), S_OK);
  // rfind at position 0 tests only the prefix: the file must begin exactly with the UTF-8
  // declaration.
  EXPECT_EQ(ReadBytes(path).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << ReadBytes(path);

  ComPtr<IXMLDOMDocument> copy = NewDocument();
  ASSERT_EQ(Load(copy.Get(), quorvia::Utf8ToUtf16(path)).hr, S_OK);
  ComPtr<IXMLDOMNode> b = SelectOne(copy.Get(), u"/a");
  ASSERT_TRUE(b);
  EXPECT_EQ(Text(b.Get()), "y");
  EXPECT_EQ(Attribute(b.Get(), u"w"), "\u00E0");
}

TEST_F(DomSave, SetAttributeRefusesWhatCannotBeWritten) {
  ComPtr<IXMLDOMDocument> doc = LoadText(folder_, "<r xmlns:p='urn:p'><e a='1'/></r>");
  ComPtr<IXMLDOMElement> e = AsElement(SelectOne(doc.Get(), u"//e").Get());
  // Refused names: empty, a leading digit, a space, an empty local part, the undeclared prefix q,
  // the xmlns names, and an embedded NUL.
  const std::u16string bad_names[] = {u"", u"1a", u"a b", u"a:", u"q:x", u"xmlns", u"xmlns:z",
                                      std::u16string(u"a\0b", 3)};
  for (const std::u16string& name : bad_names) {
    EXPECT_EQ(e->setAttribute(CComBSTR(name), CComVariant(u"v")), E_INVALIDARG) << U8(name);
  }
  // Values with a control character or an embedded NUL are refused the same way.
  EXPECT_EQ(e->setAttribute(CComBSTR(u"a"), CComVariant(u"bell\x07")), E_INVALIDARG);
  EXPECT_EQ(e->setAttribute(CComBSTR(u"a"), CComVariant(std::u16string(u"nul\0", 4))), E_INVALIDARG);
  // The refused calls leave the existing value "1" as it was.
  EXPECT_EQ(Attribute(e.Get(), u"a"), "1");

  // A declared prefix puts the attribute in its namespace.
  ASSERT_EQ(e->setAttribute(CComBSTR(u"p:x"), CComVariant(u"in p")), S_OK);
  std::string path = folder_ + "/saved.xml";
  ASSERT_EQ(doc->save(CComVariant(quorvia::Utf8ToUtf16(path))), S_OK);
  ComPtr<IXMLDOMDocument> copy = NewDocument();
  ASSERT_EQ(Load(copy.Get(), quorvia::Utf8ToUtf16(path)).hr, S_OK);
  // The copy binds a different prefix, q, to the same namespace, so the match goes by namespace
  // rather than by the prefix text p.
  ASSERT_EQ(copy->setProperty(CComBSTR(u"SelectionNamespaces"), CComVariant(u"xmlns:q='urn:p'")), S_OK);
  ComPtr<IXMLDOMNode> x = SelectOne(copy.Get(), u"//e/@q:x");
  ASSERT_TRUE(x);
  EXPECT_EQ(Text(x.Get()), "in p");
}

TEST_F(DomSave, SaveFailures) {
  ComPtr<IXMLDOMDocument> empty = NewDocument();
  // A document with nothing loaded cannot be saved and reports E_FAIL.
  EXPECT_EQ(empty->save(CComVariant(quorvia::Utf8ToUtf16(folder_ + "/x.xml"))), E_FAIL);

  ComPtr<IXMLDOMDocument> doc = LoadText(folder_, "<a/>");
  // A non-string target and an empty string are both refused as invalid arguments.
  EXPECT_EQ(doc->save(CComVariant(int32_t{1})), E_INVALIDARG);
  EXPECT_EQ(doc->save(CComVariant(u"")), E_INVALIDARG);
  // An HTTP target gives E_ACCESSDENIED, and a folder path gives the Win32 access-denied code. A
  // path in a missing folder only has to fail.
  EXPECT_EQ(doc->save(CComVariant(u"http://127.0.0.1:9/x.xml")), E_ACCESSDENIED);
  EXPECT_EQ(doc->save(CComVariant(quorvia::Utf8ToUtf16(folder_))), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(FAILED(doc->save(CComVariant(quorvia::Utf8ToUtf16(folder_ + "/missing/x.xml")))));
}

TEST_F(DomSave, XmlTextReloadsToTheSameDocument) {
  ComPtr<IXMLDOMDocument> doc =
      LoadText(folder_, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a v=\"\xE9\"><b>x &amp; <![CDATA[<y>]]></b></a>");
  CComBSTR xml;
  ASSERT_EQ(doc->get_xml(&xml), S_OK);
  // get_xml returns UTF-16 text, which is why the declaration checked below no longer names the
  // source's encoding.
  std::string text = U8(xml.View());
  // The declaration names no encoding: the text is no longer ISO-8859-1.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
  EXPECT_EQ(text.find("encoding"), std::string::npos) << text;

  // Reloading that text gives the same values: the entity is decoded and the CDATA joins the text
  // as "x & <y>".
  ComPtr<IXMLDOMDocument> copy = LoadText(folder_, text);
  EXPECT_EQ(Attribute(SelectOne(copy.Get(), u"/a").Get(), u"v"), "\u00E9");
  EXPECT_EQ(Text(SelectOne(copy.Get(), u"/a/b").Get()), "x & <y>");

  CComBSTR element;
  // Node-level xml keeps the entity and the CDATA section as markup rather than decoded text.
  ASSERT_EQ(SelectOne(doc.Get(), u"/a/b")->get_xml(&element), S_OK);
  EXPECT_EQ(U8(element.View()), "<b>x &amp; <![CDATA[<y>]]></b>");
  CComBSTR attribute;
  ASSERT_EQ(SelectOne(doc.Get(), u"/a/@v")->get_xml(&attribute), S_OK);
  EXPECT_EQ(U8(attribute.View()), "v=\"\u00E9\"");
  // A null output pointer is rejected with E_POINTER.
  EXPECT_EQ(doc->get_xml(nullptr), E_POINTER);
}

}  // namespace
