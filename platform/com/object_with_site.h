// An object that is told its site (the browser creates a toolbar and hands
// it its site; a null site tells it to let go).
#pragma once

#include "platform/com/unknown.h"

struct IObjectWithSite : IUnknown {
  QUORVIA_INTERFACE_ID(IObjectWithSite, "FC4801A3-2BA9-11CF-A229-00AA003D7352");

  virtual HRESULT SetSite(IUnknown* site) = 0;
  // The site queried for iid; E_FAIL while there is none.
  virtual HRESULT GetSite(REFIID iid, void** out) = 0;

 protected:
  ~IObjectWithSite() = default;
};
