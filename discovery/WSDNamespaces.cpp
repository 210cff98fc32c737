// The namespace table of every discovery message. The first row makes the runtime write SOAP 1.2;
// the patterns let it read the other W3C envelope namespaces and SOAP 1.1's
// (http://schemas.xmlsoap.org/soap/envelope/), which a pattern of W3C addresses alone would refuse.
// The vendor namespaces follow the schema domain.
#include "stdsoap2.h"

#define KV_VENDOR_NS(path) "http://" KV_SCHEMA_DOMAIN_A path

SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://*/soap*envelope*", nullptr},
    {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://*/soap*encoding*", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"wsa", "http://schemas.xmlsoap.org/ws/2004/08/addressing", nullptr, nullptr},
    {"pwg", KV_VENDOR_NS("/schemas/imaging/con/pwg/sm/1.0"), nullptr, nullptr},
    {"dd", KV_VENDOR_NS("/schemas/imaging/con/dictionaries/1.0"), nullptr, nullptr},
    {"orvd", KV_VENDOR_NS("/schemas/imaging/con/discovery/2006/09/19"), nullptr, nullptr},
    {"wsd", "http://schemas.xmlsoap.org/ws/2005/04/discovery", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};
