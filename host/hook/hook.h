// The browser hook: the host's only COM class. It is the desk band the
// browser docks (ToolBandHookC) and the subscriber to the browser's events,
// which it turns into runs of the page processor: once per top-level
// document, whichever comes first of the document's readyState becoming
// "complete" and the browser's DocumentComplete for it.
#pragma once

#include <atomic>

#include "host/context/context.h"
#include "host/hook/tool_band_hook.h"
#include "platform/html/html_interfaces.h"

// The hook's own interface: a dual interface with no operations of its
// own; the browser's events arrive through its Invoke.
struct IIEHook : IDispatch {
  QUORVIA_INTERFACE_ID(IIEHook, "3A7C5E12-8B2D-4F61-9C34-1E5D7A9B0C21");

 protected:
  ~IIEHook() = default;
};

// Listens to one document's readyState and runs its command once, when the
// state becomes "complete".
class COnReadyStateEventIDispatch final : public IDispatch {
 public:
  COnReadyStateEventIDispatch(CommandI* command, IHTMLDocument2* document);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPTINFO* exception, UINT* arg_error) override;

  bool IsComplete() const { return complete_ != 0; }
  void SetComplete(bool complete) { complete_ = complete ? 1 : 0; }

 private:
  ~COnReadyStateEventIDispatch();

  // Field order follows the listener's record.
  std::atomic<LONG> count_{1};  // the hook's reference
  CommandI* command_;           // not owned
  IHTMLDocument2* document_;    // counted
  BYTE complete_ = 0;
};

class HookC : public ToolBandHookC, public IIEHook {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() {
    return quorvia::InterfaceTableOf<HookC, IObjectWithSite, IInputObject, IDeskBand, quorvia::Via<IOleWindow, IDeskBand>,
                                     quorvia::Via<IDockingWindow, IDeskBand>, IIEHook, quorvia::Via<IDispatch, IIEHook>>();
  }

  HookC();
  // Detaches the sink; the context goes with the object (its command set
  // deletes the commands).
  ~HookC() override;

  // IDispatch on IIEHook: one type description; no names of its own.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  // The browser's events: DownloadComplete, BeforeNavigate2 and
  // DocumentComplete here, then the framework's handling for every event.
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPTINFO* exception, UINT* arg_error) override;

  ContextC& GetContext() { return context_object_; }
  COnReadyStateEventIDispatch* GetSink() const { return sink_; }

 protected:
  IUnknown* EventSink() override { return static_cast<IIEHook*>(this); }

 private:
  void AttachListener(CommandI* command);
  void DetachSink();

  // Field order follows the hook's record.
  COnReadyStateEventIDispatch* sink_ = nullptr;  // one reference owned
  ContextC context_object_;
  bool new_row_;
};
