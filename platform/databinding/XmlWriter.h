// Writes a DOM document as text, with the XML declaration and the indentation of saved documents,
// without changing the document. Written by the runtime itself rather than left to the DOM's own
// writer, so the bytes are the same on every DOM (Wine's writer, for one, drops the carriage
// returns of the indentation).
#pragma once

#include "platform/databinding/XmlTree.h"

#include <functional>
#include <string>

namespace altova {

class XmlWriter
{
public:
    // representable: whether the target encoding can carry a character; others in text and
    // attribute values are written as character references.
    using Representable = std::function<bool(unsigned codePoint)>;

    XmlWriter(const std::wstring& encodingName, Representable representable);

    // The document as text: the declaration naming the encoding (in place of a declaration the
    // document already has), then each top-level node followed by CR LF; elements indented.
    std::wstring WriteDocument(const NodePtr& document);

private:
    struct Scope;
    void WriteNode(IXMLDOMNode* node, int level, bool indent, const Scope& scope);
    void WriteElement(IXMLDOMNode* element, int level, bool indent, const Scope& scope);
    void WriteEscaped(const std::wstring& text, bool inAttribute);

    std::wstring m_encodingName;
    Representable m_representable;
    std::wstring m_out;
};

} // namespace altova
