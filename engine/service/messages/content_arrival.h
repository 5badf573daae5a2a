#pragma once

// The catalog reader tells of each entry of a content list as soon as it has read it, while the rest of
// the answer is still arriving. A context hears of them through a plugin with a listener; a context
// without one, or with none set, hears nothing.

struct soap;
class ns1__Content;

using ContentArrivalListener = void (*)(void* data, const ns1__Content* content);

// Adds the plugin to the context, with no listener: true, or false when it cannot be added.
bool InstallContentArrival(struct soap* soap);
// Sets the listener (null: none) of a context with the plugin; false without the plugin.
bool SetContentArrivalListener(struct soap* soap, ContentArrivalListener listener, void* data);
// Called by the generated reader after each entry it added to a content list (null for an empty entry).
void ContentArrived(struct soap* soap, const ns1__Content* content);
