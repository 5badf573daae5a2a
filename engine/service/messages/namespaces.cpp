#include "stdsoap2.h"

// The namespace table of the service's messages (declared by stdsoap2.h): the prefixes written, and the
// namespaces matched on input, where "*" stands for any year. ns2 is the SOAP 1.1 binding, ns1 the
// messages, ns3 the SOAP 1.2 binding (never sent to).
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"ns2", "http://TAV/TAVWebService/TAVWebServiceSoap", nullptr, nullptr},
    {"ns1", "http://TAV/TAVWebService/", nullptr, nullptr},
    {"ns3", "http://TAV/TAVWebService/TAVWebServiceSoap12", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
