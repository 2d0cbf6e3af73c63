// Outgoing interfaces: an object that fires events (the browser) offers a
// connection point per event interface; a sink advises it and gets a cookie
// to unadvise with.
#pragma once

#include "platform/com/unknown.h"

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  QUORVIA_INTERFACE_ID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");

  // The event interface this point fires.
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  // Connects a sink (queried for the event interface, or IDispatch); the
  // cookie names the connection. E_POINTER for a null sink or cookie,
  // CONNECT_E_CANNOTCONNECT when the sink answers neither.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that names no connection.
  virtual HRESULT Unadvise(DWORD cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  QUORVIA_INTERFACE_ID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");

  // CONNECT_E_NOCONNECTION for an event interface the object does not fire.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// A sink that answers neither the event interface nor IDispatch.
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
