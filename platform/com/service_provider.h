// Services by identifier: a site answers for the objects around it (the
// toolbar's site yields the browser's IWebBrowser2 as the web-browser
// application service).
#pragma once

#include "platform/com/unknown.h"

struct IServiceProvider : IUnknown {
  QUORVIA_INTERFACE_ID(IServiceProvider, "6D5140C1-7436-11CE-8034-00AA006009FA");

  // The service's object queried for iid. E_NOINTERFACE for an unknown
  // service or an interface the service does not answer.
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;

 protected:
  ~IServiceProvider() = default;
};

// The web-browser application service.
inline constexpr GUID SID_SWebBrowserApp = quorvia::MakeGuid("0002DF05-0000-0000-C000-000000000046");
