#pragma once
// A factory knows a document's root by its local name, the way the binding's members find every
// element: a printer may write the root in another version of its namespace (the media handling
// capabilities come in two), and the resource type already says which document is expected.
#include "platform/databinding/XmlTree.h"

namespace KvDeviceModel {

template <class THolder>
bool IsRootPresent(const THolder& holder)
{
    return holder.exists();
}

} // namespace KvDeviceModel
