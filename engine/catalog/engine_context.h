#pragma once

#include "engine/catalog/item_list.h"

class CWebServiceClient;

// The engine's state that the client's main window owns for its whole life and through which its
// pages and workers reach the engine: the web-service client and the item list. Neither is owned here.
struct EngineContext {
    CWebServiceClient* web_service_client = nullptr;
    MXSortedPtrList* item_list = nullptr;
};
