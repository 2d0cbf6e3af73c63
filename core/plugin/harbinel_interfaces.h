// The core library's interfaces, the contract between the host and the
// core besides the command framework: the core object IHarbinel, which the
// export CreateInstance hands out, and the command list ICommandList.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

class CommandI;
struct ICommandList;

struct IHarbinel : IUnknown {
  QUORVIA_INTERFACE_ID(IHarbinel, "9225cba1-c71e-4c80-bfdd-0ead2b4b4f3e");

  // Slot 3: path is the full path of the host library; the configuration
  // and the language documents are found beside it.
  virtual HRESULT Initialize(BSTR path) = 0;
  // Slot 4: a new list with the product's commands.
  virtual HRESULT GetCommandList(ICommandList** out) = 0;

 protected:
  ~IHarbinel() = default;
};

struct ICommandList : IUnknown {
  QUORVIA_INTERFACE_ID(ICommandList, "a23a3933-10cb-409d-a981-fcf7955074e6");

  // Slot 3.
  virtual std::int32_t Count() = 0;
  // Slot 4: the command at index, null at or beyond the count. No reference
  // is taken: commands are no COM objects.
  virtual CommandI* Item(std::uint32_t index) = 0;
  // Slot 5: appends the command; null is ignored.
  virtual void Add(CommandI* command) = 0;

 protected:
  ~ICommandList() = default;
};

// The export of the core library: creates a new core object and stores its
// IHarbinel (with one reference for the caller) in *out. 1 on success, 0
// otherwise (not an HRESULT).
using CreateInstanceFn = std::int32_t (*)(IHarbinel** out);
