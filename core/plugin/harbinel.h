// The core object and the command list: what the host gets from the core
// library through CreateInstance.
#pragma once

#include <memory>
#include <vector>

#include "core/plugin/harbinel_interfaces.h"
#include "core/support/sync_objects.h"
#include "platform/api.h"
#include "platform/com/object.h"

class CXmlSetting;

class Harbinel : public IHarbinel, public CriticalSection, public quorvia::ComObjectRootEx<quorvia::ComMultiThreadModel> {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() { return quorvia::InterfaceTableOf<Harbinel, IHarbinel>(); }

  Harbinel();
  // Deletes the configuration document; the commands belong to the host.
  virtual ~Harbinel();

  // Under the object lock: loads "config.xml" beside path (a missing or
  // unusable document, a bad pattern included, leaves the configuration
  // empty), sets the base folder to path's folder and makes sure the
  // language table exists. E_FAIL for a null or empty path, with nothing
  // changed.
  HRESULT Initialize(BSTR path) override;
  // A new list with five new commands: Help, TurnOFF, PageIndicator, About,
  // PageProcessor. E_FAIL, with *out null and no command made, when the
  // object was never initialised; E_POINTER for a null out.
  HRESULT GetCommandList(ICommandList** out) override;

  CXmlSetting* GetConfig() const { return config.get(); }

 private:
  std::unique_ptr<CXmlSetting> config;
  std::vector<CommandI*> commands;  // not owned
  // Documents an earlier Initialize loaded: the commands made with them
  // still point at them, so they live as long as the object.
  std::vector<std::unique_ptr<CXmlSetting>> retired;
};

class CommandList : public ICommandList, public quorvia::ComObjectRootEx<quorvia::ComMultiThreadModel> {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<CommandList, ICommandList>();
  }

  std::int32_t Count() override;
  CommandI* Item(std::uint32_t index) override;
  void Add(CommandI* command) override;
  // Slot 6. Frees the list only; the commands are not deleted.
  virtual ~CommandList();

 private:
  std::vector<CommandI*> commands;  // not owned
};

extern "C" QUORVIA_EXPORT std::int32_t CreateInstance(IHarbinel** out);
