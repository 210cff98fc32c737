#pragma once
// The binding's accessors match elements by local name alone (a child may come from another version
// of its namespace). A document's root names the resource, so a factory also holds it to the
// namespace its schema gives: a right-named root from another vocabulary is not that resource.
#include "platform/databinding/XmlTree.h"

namespace KvDeviceModel {

template <class THolder>
bool IsRootInItsNamespace(const THolder& holder)
{
    if (!holder.exists())
        return false;
    const altova::NodePtr node = holder.first().GetNode();
    return node && altova::XmlTree::NamespaceURI(node.Get()) == THolder::Info().namespaceURI;
}

} // namespace KvDeviceModel
