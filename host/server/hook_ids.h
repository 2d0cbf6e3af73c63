// The host library's identifiers: the hook's class (also the band's CLSID
// shown to the browser), its type library and the IIEHook interface. They
// differ only in their first group: n, n + 1, n + 2.
#pragma once

#include "platform/com/guid.h"

inline constexpr CLSID CLSID_IEHook = quorvia::MakeGuid("3A7C5E10-8B2D-4F61-9C34-1E5D7A9B0C21");
inline constexpr GUID LIBID_QUORVIALib = quorvia::MakeGuid("3A7C5E11-8B2D-4F61-9C34-1E5D7A9B0C21");
inline constexpr char kHookClsidText[] = "{3A7C5E10-8B2D-4F61-9C34-1E5D7A9B0C21}";
inline constexpr char kLibidText[] = "{3A7C5E11-8B2D-4F61-9C34-1E5D7A9B0C21}";
