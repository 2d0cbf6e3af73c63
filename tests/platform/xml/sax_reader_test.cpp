// The SAX reader over SOAP-like responses: the order of events, namespaces,
// attribute look-ups, a handler that stops the parse, and documents built to
// exhaust the parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/text/convert.h"
#include "platform/xml/sax_reader.h"

namespace {

using quorvia::ComPtr;

constexpr char16_t kXsi[] = u"http://www.w3.org/2001/XMLSchema-instance";

// Converts a counted UTF-16 span from the reader into UTF-8, so that recorded events compare as
// plain std::string values; the reader's strings are passed with explicit lengths, not as
// terminated strings.
std::string U8(const WCHAR* text, int length) {
  return quorvia::Utf16ToUtf8(std::u16string_view(text, static_cast<std::size_t>(length)));
}

// Records every event as a line of text; characters of one run are joined.
// Fails with fail_with at the start of the element named fail_at.
class Recorder : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public ISAXContentHandler {
 public:
  // Exposes only ISAXContentHandler through the COM object machinery, which is what lets
  // putContentHandler accept the object that MakeComObject builds.
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<Recorder, ISAXContentHandler>();
  }

  HRESULT startDocument() override {
    // Any text gathered since the last markup event is pushed first, so one run of characters
    // shows up as a single "chars" line ahead of the event that ends it.
    Flush();
    events.push_back("startDocument");
    return S_OK;
  }
  HRESULT endDocument() override {
    Flush();
    events.push_back("endDocument");
    return S_OK;
  }
  // Builds one line of the form "start {uri}local qname", followed by each attribute in index
  // order as "[{uri}local qname=value]", then " nil=value" when an xsi:nil attribute is found by
  // namespace and local name. For example, <desc xsi:nil="1"/> gives "start {urn:rating/}desc desc
  // [{...XMLSchema-instance}nil xsi:nil=1] nil=1".
  HRESULT startElement(const WCHAR* uri, int uri_length, const WCHAR* local, int local_length, const WCHAR* qname,
                       int qname_length, ISAXAttributes* attributes) override {
    Flush();
    std::string line = "start {" + U8(uri, uri_length) + "}" + U8(local, local_length) + " " + U8(qname, qname_length);
    int count = 0;
    EXPECT_EQ(attributes->getLength(&count), S_OK);
    for (int i = 0; i < count; ++i) {
      const WCHAR *a_uri, *a_local, *a_qname, *a_value;
      int n_uri, n_local, n_qname, n_value;
      EXPECT_EQ(attributes->getURI(i, &a_uri, &n_uri), S_OK);
      EXPECT_EQ(attributes->getLocalName(i, &a_local, &n_local), S_OK);
      EXPECT_EQ(attributes->getQName(i, &a_qname, &n_qname), S_OK);
      EXPECT_EQ(attributes->getValue(i, &a_value, &n_value), S_OK);
      line += " [{" + U8(a_uri, n_uri) + "}" + U8(a_local, n_local) + " " + U8(a_qname, n_qname) + "=" +
              U8(a_value, n_value) + "]";
    }
    const WCHAR* nil = nullptr;
    int nil_length = 0;
    // The length 41 is the character count of kXsi. Any result other than S_OK is treated as
    // absent, and nothing is added to the line.
    if (attributes->getValueFromName(kXsi, 41, u"nil", 3, &nil, &nil_length) == S_OK)
      line += " nil=" + U8(nil, nil_length);
    events.push_back(line);
    // The line is recorded before fail_with is returned, so the failing element's start is the
    // last event the test sees.
    if (U8(local, local_length) == fail_at) return fail_with;
    return S_OK;
  }
  HRESULT endElement(const WCHAR* uri, int uri_length, const WCHAR* local, int local_length, const WCHAR* qname,
                     int qname_length) override {
    Flush();
    events.push_back("end {" + U8(uri, uri_length) + "}" + U8(local, local_length) + " " + U8(qname, qname_length));
    return S_OK;
  }
  // Only appends. The reader may deliver one run in several calls, and Flush later joins them into
  // one event.
  HRESULT characters(const WCHAR* chars, int length) override {
    text += U8(chars, length);
    return S_OK;
  }

  // Empty text adds no event, so elements without content produce no "chars" line at all.
  void Flush() {
    if (!text.empty()) events.push_back("chars " + text);
    text.clear();
  }

  std::vector<std::string> events;
  std::string text;
  std::string fail_at;
  // With S_OK the handler never fails, whatever fail_at holds.
  HRESULT fail_with = S_OK;
};

class SaxReader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateSaxXmlReader(&reader_), S_OK);
    recorder_ = quorvia::MakeComObject<Recorder>();
    ASSERT_EQ(reader_->putContentHandler(recorder_.Get()), S_OK);
  }
  // Flushes after parseBytes whatever its result, so text gathered before a failure or at the very
  // end still becomes an event.
  HRESULT Parse(const std::string& bytes) {
    HRESULT hr = reader_->parseBytes(bytes.data(), bytes.size());
    recorder_->Flush();
    return hr;
  }
  ComPtr<ISAXXMLReader> reader_;
  // Holds the concrete ComObject type so tests can read events and set fail_at and fail_with
  // directly.
  ComPtr<quorvia::ComObject<Recorder>> recorder_;
};

// Covers a default namespace inherited by unprefixed children, a prefixed attribute whose
// namespace is declared on the same element, an empty xsi:nil element, and an entity, a CDATA
// section and a character reference inside one text run.
constexpr char kResponse[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<soap:Body><doScanURLsResponse xmlns=\"urn:rating/\">"
    "<doScanURLsResult><processingtime>0.5</processingtime>"
    "<urlScanResults soapenc:arrayType=\"q1:URLScanResultElement[1]\" "
    "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<URLScanResultElement><id>7</id><desc xsi:nil=\"1\"/>"
    "<note>a &amp; b <![CDATA[<c>]]> &#x263A;</note></URLScanResultElement>"
    "</urlScanResults></doScanURLsResult></doScanURLsResponse></soap:Body></soap:Envelope>";

TEST_F(SaxReader, ReportsElementsTextAndAttributesWithNamespaces) {
  ASSERT_EQ(Parse(kResponse), S_OK);
  const std::string soap = "{http://schemas.xmlsoap.org/soap/envelope/}";
  // No xmlns declaration is reported as an attribute; Envelope shows none. Unprefixed elements
  // carry urn:rating/ as their uri and an unprefixed qname. The text of note arrives as one line,
  // "a & b <c> ☺", because the recorder joins the pieces.
  const std::vector<std::string> expected = {
      "startDocument",
      "start " + soap + "Envelope soap:Envelope",
      "start " + soap + "Body soap:Body",
      "start {urn:rating/}doScanURLsResponse doScanURLsResponse",
      "start {urn:rating/}doScanURLsResult doScanURLsResult",
      "start {urn:rating/}processingtime processingtime",
      "chars 0.5",
      "end {urn:rating/}processingtime processingtime",
      "start {urn:rating/}urlScanResults urlScanResults "
      "[{http://schemas.xmlsoap.org/soap/encoding/}arrayType soapenc:arrayType=q1:URLScanResultElement[1]]",
      "start {urn:rating/}URLScanResultElement URLScanResultElement",
      "start {urn:rating/}id id",
      "chars 7",
      "end {urn:rating/}id id",
      "start {urn:rating/}desc desc [{http://www.w3.org/2001/XMLSchema-instance}nil xsi:nil=1] nil=1",
      "end {urn:rating/}desc desc",
      "start {urn:rating/}note note",
      "chars a & b <c> \u263A",
      "end {urn:rating/}note note",
      "end {urn:rating/}URLScanResultElement URLScanResultElement",
      "end {urn:rating/}urlScanResults urlScanResults",
      "end {urn:rating/}doScanURLsResult doScanURLsResult",
      "end {urn:rating/}doScanURLsResponse doScanURLsResponse",
      "end " + soap + "Body soap:Body",
      "end " + soap + "Envelope soap:Envelope",
      "endDocument",
  };
  EXPECT_EQ(recorder_->events, expected);
}

// Names are converted once per parse and then reused; a document with more
// distinct names than are kept (each element with a namespace, a prefix and
// attributes of its own) still gets every name right, twice over, and a
// second document with other names at the same places gets its own.
TEST_F(SaxReader, ManyDistinctNamesArriveRight) {
  // Each of the 300 elements per round declares its own prefix pN bound to urn:<word>N and has an
  // unprefixed aN and a prefixed pN:bN. The second round repeats the first round's names exactly.
  auto document = [](const std::string& word) {
    std::string xml = "<r xmlns=\"urn:r\">";
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        xml += "<p" + n + ":" + word + n + " xmlns:p" + n + "=\"urn:" + word + n + "\" a" + n + "=\"v\" p" + n +
               ":b" + n + "=\"w\"/>";
      }
    }
    return xml + "</r>";
  };
  // The second document uses "other" at the same positions, so names kept from the first parse
  // must not appear in the second.
  for (const std::string word : {"e", "other"}) {
    recorder_->events.clear();
    ASSERT_EQ(Parse(document(word)), S_OK);
    std::vector<std::string> expected = {"startDocument", "start {urn:r}r r"};
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        const std::string ns = "{urn:" + word + n + "}";
        // An unprefixed attribute has the empty namespace "{}", while a prefixed one takes its
        // prefix's namespace. For i=3 and word "e": "start {urn:e3}e3 p3:e3 [{}a3 a3=v]
        // [{urn:e3}b3 p3:b3=w]".
        expected.push_back("start " + ns + word + n + " p" + n + ":" + word + n + " [{}a" + n + " a" + n + "=v] [" +
                           ns + "b" + n + " p" + n + ":b" + n + "=w]");
        expected.push_back("end " + ns + word + n + " p" + n + ":" + word + n);
      }
    }
    expected.push_back("end {urn:r}r r");
    expected.push_back("endDocument");
    EXPECT_EQ(recorder_->events, expected) << word;
  }
}

// Checks the attribute look-ups from inside the handler call, where the
// attributes are valid.
class AttributeProbe : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public ISAXContentHandler {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<AttributeProbe, ISAXContentHandler>();
  }
  HRESULT startDocument() override { return S_OK; }
  HRESULT endDocument() override { return S_OK; }
  HRESULT endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int) override { return S_OK; }
  HRESULT characters(const WCHAR*, int) override { return S_OK; }
  HRESULT startElement(const WCHAR*, int, const WCHAR* local, int local_length, const WCHAR*, int,
                       ISAXAttributes* attributes) override {
    // Only e is checked; r returns at once.
    if (std::u16string_view(local, static_cast<std::size_t>(local_length)) != u"e") return S_OK;
    ++checked;
    int index = -1;
    EXPECT_EQ(attributes->getIndexFromName(kXsi, 41, u"type", 4, &index), S_OK);
    // plain comes first in the source and is index 0. The xmlns:xsi declaration sits on r and is
    // never an attribute of e.
    EXPECT_EQ(index, 1);
    const WCHAR* value = nullptr;
    int length = 0;
    EXPECT_EQ(attributes->getValueFromName(kXsi, 41, u"type", 4, &value, &length), S_OK);
    EXPECT_EQ(U8(value, length), "xsd:int");
    // The value must also be terminated inside the reader's buffer, one past its length.
    EXPECT_EQ(value[length], u'\0');
    // Unprefixed attributes have no namespace.
    EXPECT_EQ(attributes->getValueFromName(nullptr, 0, u"plain", 5, &value, &length), S_OK);
    EXPECT_EQ(U8(value, length), "");
    EXPECT_EQ(attributes->getValueFromName(u"", 0, u"plain", 5, &value, &length), S_OK);
    // Absent: wrong namespace, wrong name, or the declaration itself.
    EXPECT_EQ(attributes->getIndexFromName(kXsi, 41, u"nil", 3, &index), E_INVALIDARG);
    EXPECT_EQ(attributes->getIndexFromName(u"", 0, u"type", 4, &index), E_INVALIDARG);
    EXPECT_EQ(attributes->getIndexFromName(u"", 0, u"xsi", 3, &index), E_INVALIDARG);
    // Bad arguments.
    EXPECT_EQ(attributes->getValue(2, &value, &length), E_INVALIDARG);
    EXPECT_EQ(attributes->getValue(-1, &value, &length), E_INVALIDARG);
    EXPECT_EQ(attributes->getValue(0, nullptr, &length), E_POINTER);
    EXPECT_EQ(attributes->getLength(nullptr), E_POINTER);
    EXPECT_EQ(attributes->getIndexFromName(kXsi, 41, u"type", 4, nullptr), E_POINTER);
    // A null namespace paired with a nonzero length is rejected as an argument error rather than
    // reported as absent.
    EXPECT_EQ(attributes->getIndexFromName(nullptr, 3, u"type", 4, &index), E_INVALIDARG);
    return S_OK;
  }
  int checked = 0;
};

TEST_F(SaxReader, AttributeLookUpByNamespaceAndLocalName) {
  auto probe = quorvia::MakeComObject<AttributeProbe>();
  ASSERT_EQ(reader_->putContentHandler(probe.Get()), S_OK);
  std::string doc = "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><e plain='' xsi:type='xsd:int'/></r>";
  EXPECT_EQ(reader_->parseBytes(doc.data(), doc.size()), S_OK);
  EXPECT_EQ(probe->checked, 1);
}

TEST_F(SaxReader, HandlerFailureStopsTheParseAndIsReturned) {
  recorder_->fail_at = "id";
  recorder_->fail_with = E_ABORT;
  // The handler's own code comes back unchanged; it is not turned into the E_FAIL that malformed
  // documents give.
  EXPECT_EQ(Parse(kResponse), E_ABORT);
  ASSERT_FALSE(recorder_->events.empty());
  EXPECT_EQ(recorder_->events.back(), "start {urn:rating/}id id");

  // The reader is usable again afterwards.
  recorder_->fail_at.clear();
  recorder_->events.clear();
  EXPECT_EQ(Parse(kResponse), S_OK);
  EXPECT_EQ(recorder_->events.back(), "endDocument");
}

TEST_F(SaxReader, MalformedAndHostileDocumentsFail) {
  // Each lolN holds ten references to the entity before it, so lol9 would expand to 10^9 copies of
  // "lol".
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
    std::string body;
    for (int k = 0; k < 10; ++k) body += prev;
    bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + body + "\">";
  }
  bomb += "]><lolz>&lol9;</lolz>";
  std::string deep;
  // Nests 10000 levels deep, against the 200 levels that EncodingsAndDeepButAllowedNesting
  // accepts.
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  for (int i = 0; i < 10000; ++i) deep += "</a>";

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"unclosed element", "<a><b></a>"},
      {"truncated", std::string(kResponse, sizeof kResponse / 2)},
      {"text after the root", "<a/>x"},
      {"undeclared prefix", "<p:a/>"},
      {"undeclared entity", "<a>&nbsp;</a>"},
      {"entity expansion", bomb},
      {"document type", "<!DOCTYPE a><a/>"},
      {"10000 levels of nesting", deep},
      {"not XML", "HTTP/1.1 200 OK"},
  };
  // Events before the failure may be recorded, but no case may reach endDocument.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_->events.clear();
    EXPECT_EQ(Parse(c.bytes), E_FAIL);
    for (const std::string& event : recorder_->events) EXPECT_NE(event, "endDocument");
  }
  // An empty input fails as a document. A null pointer with a nonzero size is a pointer error
  // instead.
  EXPECT_EQ(reader_->parseBytes("", 0), E_FAIL);
  EXPECT_EQ(reader_->parseBytes(nullptr, 3), E_POINTER);
}

TEST_F(SaxReader, EncodingsAndDeepButAllowedNesting) {
  // The single byte 0xFC is valid under the declared ISO-8859-1 and arrives as U+00FC. Index 2 is
  // the event after startDocument and the start of a.
  std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xFC</a>";
  ASSERT_EQ(Parse(latin1), S_OK);
  EXPECT_EQ(recorder_->events[2], "chars \u00FC");

  // UTF-16LE with the FF FE byte-order mark and no declaration; each code unit is written low byte
  // first.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"<a>\u263A</a>")) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  recorder_->events.clear();
  ASSERT_EQ(Parse(utf16), S_OK);
  EXPECT_EQ(recorder_->events[2], "chars \u263A");

  std::string nested;
  for (int i = 0; i < 200; ++i) nested += "<a>";
  for (int i = 0; i < 200; ++i) nested += "</a>";
  recorder_->events.clear();
  EXPECT_EQ(Parse(nested), S_OK);
  // 200 starts plus 200 ends plus startDocument and endDocument make 402. No text means no chars
  // events.
  EXPECT_EQ(recorder_->events.size(), 402u);
}

TEST_F(SaxReader, LongTextArrivesWhole) {
  // Larger than the pieces the reader feeds to the parser.
  std::string text(200000, 'x');
  text[100000] = '&';
  std::string doc = "<a>" + text.substr(0, 100000) + "&amp;" + text.substr(100001) + "</a>";
  ASSERT_EQ(Parse(doc), S_OK);
  ASSERT_EQ(recorder_->events.size(), 5u);
  EXPECT_EQ(recorder_->events[2], "chars " + text);
}

// A handler that starts another parse on the same reader from a callback.
class Reentrant : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public ISAXContentHandler {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<Reentrant, ISAXContentHandler>();
  }
  HRESULT startDocument() override { return S_OK; }
  HRESULT endDocument() override { return S_OK; }
  // Reenters parseBytes on the same reader from inside a callback and stores the result. It then
  // drops the handler while the reader is still inside this call.
  HRESULT startElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int, ISAXAttributes*) override {
    *inner = reader->parseBytes("<x/>", 4);
    // Dropping the handler mid-parse must not free it under the reader.
    reader->putContentHandler(nullptr);
    return S_OK;
  }
  HRESULT endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int) override { return S_OK; }
  HRESULT characters(const WCHAR*, int) override { return S_OK; }
  // Neither pointer adds a reference; the handler only borrows the reader and the test's HRESULT.
  ISAXXMLReader* reader = nullptr;
  HRESULT* inner = nullptr;
};

// inner starts at S_OK, so E_UNEXPECTED shows that the nested call ran and was refused, while the
// outer parse still returns S_OK.
TEST_F(SaxReader, ParseFromInsideAHandlerIsRefused) {
  HRESULT inner = S_OK;
  {
    auto handler = quorvia::MakeComObject<Reentrant>();
    handler->reader = reader_.Get();
    handler->inner = &inner;
    ASSERT_EQ(reader_->putContentHandler(handler.Get()), S_OK);
  }  // the reader holds the only reference now
  std::string doc = "<a/>";
  EXPECT_EQ(reader_->parseBytes(doc.data(), doc.size()), S_OK);
  EXPECT_EQ(inner, E_UNEXPECTED);
  // A null out-pointer to the factory is a pointer error.
  EXPECT_EQ(CreateSaxXmlReader(nullptr), E_POINTER);
}

}  // namespace
