/*
 * Tests normalizeXml, which turns xml text into the serialised form stored for an xml value, or
 * returns a numbered parsing error. One table pairs input with its expected stored text. The other
 * pairs malformed input with the exact error number and message.
 */
#include "sandbox/types/xml.h"

#include <gtest/gtest.h>

namespace orvo::sandbox {
namespace {

struct XmlCase {
    const char* text;
    const char* stored;
};

// The stored form drops the XML declaration and whitespace-only text between elements, but keeps
// text that has content, spaces included. It writes empty elements as "<a />" and requotes
// attributes with double quotes. CDATA, character references and &apos; are decoded. Comments,
// processing instructions, several top-level nodes and namespace prefixes survive, and empty text
// stays empty.
const XmlCase kStoredForms[] = {
    {"<a><b/></a>", "<a><b /></a>"},
    {"<a></a>", "<a />"},
    {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<doc>x</doc>", "<doc>x</doc>"},
    {"<a>\n  <b>x</b>\n</a>", "<a><b>x</b></a>"},
    {"<a> x </a>", "<a> x </a>"},
    {"<a x='1'  y = \"2\"/>", "<a x=\"1\" y=\"2\" />"},
    {"<a t='say \"hi\" &amp; &lt;go&gt;'/>", "<a t=\"say &quot;hi&quot; &amp; &lt;go&gt;\" />"},
    {"<a>1 &lt; 2 &amp;&amp; 3 &gt; 2 \"q\" &apos;</a>", "<a>1 &lt; 2 &amp;&amp; 3 &gt; 2 \"q\" '</a>"},
    {"<a><![CDATA[<x> & y]]></a>", "<a>&lt;x&gt; &amp; y</a>"},
    {"<a>&#65;&#x4E2D;</a>", "<a>A中</a>"},
    {"<a><!--c--><?p  d?></a>", "<a><!--c--><?p d?></a>"},
    {"<a/><b/>text", "<a /><b />text"},
    {"", ""},
    {"<ns:a xmlns:ns=\"u\"/>", "<ns:a xmlns:ns=\"u\" />"},
};

TEST(Xml, StoredFormIsSqlServersSerialisation) {
    for (const auto& c : kStoredForms) {
        SCOPED_TRACE(c.text);
        const Result<std::string> stored = normalizeXml(c.text);
        ASSERT_TRUE(stored) << stored.error().text;
        EXPECT_EQ(stored.value(), c.stored);
    }
}

struct XmlErrorCase {
    const char* text;
    int number;
    const char* message;
};

// Positions count characters, not bytes, so "<中></文>" fails at character 7 just as "<a></b>" does.
// Entity references beyond XML's predefined ones get number 50000.
const XmlErrorCase kMalformed[] = {
    {"<a>", 9400, "XML parsing: line 1, character 3, unexpected end of input"},
    {"<a", 9400, "XML parsing: line 1, character 2, unexpected end of input"},
    {"<a>\n<b>x</b>", 9400, "XML parsing: line 2, character 8, unexpected end of input"},
    {"<a><!-- open", 9400, "XML parsing: line 1, character 12, unexpected end of input"},
    {"<a></b>", 9436, "XML parsing: line 1, character 7, end tag does not match start tag"},
    {"<中></文>", 9436, "XML parsing: line 1, character 7, end tag does not match start tag"},
    {"<a>&</a>", 9421, "XML parsing: line 1, character 5, illegal name character"},
    {"<a>&#0;</a>", 9420, "XML parsing: line 1, character 4, illegal xml character"},
    {"<a>&nbsp;</a>", 50000,
     "orvo-sandbox does not support entity references in xml values other than XML's predefined ones."},
    {"<1a/>", 9455, "XML parsing: line 1, character 2, illegal qualified name character"},
    {"<a x=1/>", 9455, "XML parsing: line 1, character 6, illegal qualified name character"},
    {"</a>", 9455, "XML parsing: line 1, character 2, illegal qualified name character"},
    {"<!DOCTYPE a><a/>", 6359,
     "Parsing XML with internal subset DTDs not allowed. Use CONVERT with style option 2 to enable limited internal "
     "subset DTD support."},
};

TEST(Xml, MalformedTextGetsSqlServersParsingError) {
    for (const auto& c : kMalformed) {
        SCOPED_TRACE(c.text);
        const Result<std::string> stored = normalizeXml(c.text);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().number, c.number);
        EXPECT_EQ(stored.error().text, c.message);
    }
}

}  // namespace
}  // namespace orvo::sandbox
