// Whole-document operations of the runtime: create, load from a file or from bytes, set the schema
// location of the root, and save with declaration and indentation in a named encoding.
#pragma once

#include "platform/databinding/XmlTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace altova {

class XmlDocument
{
public:
    // A new empty DOM document set up for untrusted input: no DTDs, no validation, no external
    // resources, white-space-only text dropped. DataTargetUnavailableException "COM error while
    // creating: ..." when the DOM class cannot be created.
    static NodePtr Create();

    // Parse errors and refused content throw DataSourceUnavailableException
    // (path + ": Parse error while loading: " + reason for files).
    static NodePtr LoadFromFile(const std::wstring& path);
    // An empty vector gives a null node, without error.
    static NodePtr LoadFromBytes(const std::vector<uint8_t>& bytes);

    // Writes xsi:schemaLocation (root in a namespace) or xsi:noNamespaceSchemaLocation on the root.
    static void SetSchemaLocation(const NodePtr& document, const std::wstring& location);

    // The document with declaration and indentation, in the encoding named (UTF-8 without a mark,
    // "UTF-16" little-endian with FF FE, "UTF-16BE" big-endian without a mark, ...). The document
    // itself is not changed.
    static std::vector<uint8_t> SaveToBytes(const NodePtr& document, const std::wstring& encoding);

    // The root element: the first child of the document node that is an element; null when none.
    static NodePtr RootElement(const NodePtr& document);
};

} // namespace altova
