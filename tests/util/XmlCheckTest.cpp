/*
 * Tests drv::isWellFormedXml, which takes a text and a nesting limit and answers whether the text
 * is well-formed. The first test runs a table of labelled texts at a limit of 32 and prints a
 * case's label when its answer differs from the expected one. The second builds nested elements to
 * show that the limit is inclusive and that a text a million levels deep is answered without
 * running out of stack.
 */
#include "util/XmlCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST (XmlCheck, TellsWellFormedTextsFromBrokenOnes)
{
    // One row per text: a label printed on failure, the text, and the expected answer.
    struct Case
    {
        const char* what;
        std::string text;
        bool wellFormed;
    };
    // A declaration and a trailing space, put in front of several cases so they also pass through
    // declaration handling; on its own it is the "no root" case.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const Case cases[] {
        { "a saved block", head + "<DRAVEL preset=\"0\" matningsfiler=\"/a.wav&#10;/b.wav\"><PARAM id=\"dravel\" value=\"0.6\"/></DRAVEL>", true },
        { "no declaration, empty root", "<DRAVEL/>", true },
        { "comments, instructions, CDATA, entities", "<!-- c --><?p q?><a x='&lt;&amp;&#x41;&#65;'><!--e--><![CDATA[<&]]>&gt;&quot;<b/></a> <!--d--><?r?>", true },
        { "an instruction inside the root, text after it", "<a><b/><?B v:l>e?<\n?>text</a>", false },
        { "space inside tags", "<a  x = \"1\"\n y='2' ></a >", true },
        { "broken quote", head + "<DRAVEL preset=b0\"\"><PARAM id=\"x\" value=\"1\"/></DRAVEL>", false },
        { "quote never closed", "<a x=\"1></a>", false },
        { "unquoted value", "<a x=1/>", false },
        { "attributes without space", "<a x=\"1\"y=\"2\"/>", false },
        { "duplicate attribute", "<a x=\"1\" x=\"2\"/>", false },
        { "'<' in a value", "<a x=\"<\"/>", false },
        { "unknown entity", "<a>&nbsp;</a>", false },
        { "bare ampersand", "<a>fish & chips</a>", false },
        { "reference to a forbidden character", "<a>&#0;</a>", false },
        { "reference beyond Unicode", "<a>&#x110000;</a>", false },
        { "control character", std::string ("<a>\x01</a>"), false },
        { "mismatched end tag", "<a><b></a></b>", false },
        { "end tag cut short", "<DRAVEL></DRAV", false },
        { "unclosed root", "<a><b/>", false },
        { "two roots", "<a/><b/>", false },
        { "text before the root", "x<a/>", false },
        { "text after the root", "<a/>x", false },
        { "no root", head, false },
        { "empty", "", false },
        { "]]> in text", "<a>]]></a>", false },
        { "double hyphen in a comment", "<a><!-- a -- b --></a>", false },
        { "declaration without version", "<?xml encoding=\"UTF-8\"?><a/>", false },
        { "declaration with a broken quote", "<?xml version=\"1.0\" encoding=\"UTF-8*?><a/>", false },
        { "declaration naming another encoding", "<?xml version=\"1.0\" encoding=\"latin1\"?><a/>", false },
        { "declaration not first", " <?xml version=\"1.0\"?><a/>", false },
        { "name starting with a digit", "<1a/>", false },
        { "document type", "<!DOCTYPE a><a/>", false },
    };
    // No case nests deeper than two levels, so the limit of 32 never decides a case here and only
    // the text itself does.
    for (const auto& c : cases)
        EXPECT_EQ (drv::isWellFormedXml (c.text, 32), c.wellFormed) << c.what;
}

TEST (XmlCheck, RefusesNestingBeyondTheLimitWithoutRecursing)
{
    // Builds depth opening tags followed by as many closing ones; depth 2 gives "<a><a></a></a>".
    const auto nested = [] (int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a>";
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    };
    // The limit is inclusive: 32 levels pass at a limit of 32, while 33 fail.
    EXPECT_TRUE (drv::isWellFormedXml (nested (32), 32));
    EXPECT_FALSE (drv::isWellFormedXml (nested (33), 32));
    // Deep enough to overflow any recursive parser's stack.
    EXPECT_FALSE (drv::isWellFormedXml (nested (1000000), 32));
    // With a limit above the depth, the same million-level text is accepted, so the refusal just
    // before comes from the limit alone, and the whole text is walked without exhausting the
    // stack.
    EXPECT_TRUE (drv::isWellFormedXml (nested (1000000), 2000000));
}
} // namespace
