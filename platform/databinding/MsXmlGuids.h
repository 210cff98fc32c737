// Class and interface identifiers of the MSXML DOM. MinGW's headers declare some of them without a
// definition to link against, and lack the MSXML 6 class, so the runtime defines its own copies.
#pragma once

#include <windows.h>

namespace altova {

extern const CLSID kClsidDomDocument60;  // "Msxml2.DOMDocument.6.0"
extern const CLSID kClsidDomDocument30;  // "Msxml2.DOMDocument.3.0"
extern const IID kIidXmlDomNode;
extern const IID kIidXmlDomDocument;
extern const IID kIidXmlDomDocument2;
extern const IID kIidXmlDomElement;
extern const IID kIidXmlDomAttribute;
extern const IID kIidXmlDomProcessingInstruction;

} // namespace altova
