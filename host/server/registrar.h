// The registrar: applies a registration script to the settings store and
// takes it back out.
//
// A script names roots (HKCR, HKLM, HKCU, or their long names), each with a
// block of keys:
//
//   HKCR
//   {
//     Name.1 = s 'Display name'           a key with its default value
//     {
//       CLSID = s '{...}'                 nested keys
//     }
//     NoRemove CLSID                      kept when unregistering
//     {
//       ForceRemove {...} = s 'Name'      deleted with its content first
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Apartment'   a named value
//         }
//       }
//     }
//   }
//
// Values are s 'text' (a string; '' stands for one quote) or d number (a
// 32-bit number). %NAME% in a text is replaced from the replacements given.
#pragma once

#include <map>
#include <string>

#include "platform/com/types.h"

using RegistrarReplacements = std::map<std::string, std::string>;

// Applies the script. S_OK, or the first registry or syntax error
// (E_FAIL for a malformed script).
HRESULT RegisterScript(const std::string& script, const RegistrarReplacements& replacements);
// Removes what the script wrote: values named in it, and every key not
// marked NoRemove (with what is below it).
HRESULT UnregisterScript(const std::string& script, const RegistrarReplacements& replacements);
