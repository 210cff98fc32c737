// The namespace table of every discovery message. The first row makes the runtime write SOAP 1.2;
// the patterns let it read SOAP 1.1 envelopes too. The vendor namespaces follow the schema domain.
#include "stdsoap2.h"

#define KV_VENDOR_NS(path) "http://" KV_SCHEMA_DOMAIN_A path

SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"wsa", "http://schemas.xmlsoap.org/ws/2004/08/addressing", nullptr, nullptr},
    {"pwg", KV_VENDOR_NS("/schemas/imaging/con/pwg/sm/1.0"), nullptr, nullptr},
    {"dd", KV_VENDOR_NS("/schemas/imaging/con/dictionaries/1.0"), nullptr, nullptr},
    {"orvd", KV_VENDOR_NS("/schemas/imaging/con/discovery/2006/09/19"), nullptr, nullptr},
    {"wsd", "http://schemas.xmlsoap.org/ws/2005/04/discovery", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};
