#pragma once
// A strict, non-recursive check that a text is one well-formed XML document.
//
// The framework's XML parser is lenient and recursive: it drops what it cannot
// read and carries on (a broken quote loses every attribute and child of the
// root, yet the parse "succeeds"), and a deep enough nesting overflows the
// stack of the thread that parses. A state block is therefore checked here
// first, in one loop with an explicit depth limit, and handed to the framework
// only when it passes.
//
// What passes is XML 1.0 without a document type: an optional declaration,
// comments and processing instructions around exactly one root element;
// elements with unique, quoted attributes; character data with the five
// predefined entities and character references; comments and CDATA sections
// (no processing instructions inside the root).
// The text must already be valid UTF-8 (the caller checks it).

#include <string_view>

namespace drv
{
bool isWellFormedXml (std::string_view text, int maxDepth);
} // namespace drv
