/*
 * Runs the page processor command once per top-level document. HookC::Invoke receives the
 * browser's events: DownloadComplete attaches a readyState listener to the current document,
 * BeforeNavigate2 drops it, and DocumentComplete for the top-level browser runs the command unless
 * the listener already has. The listener's complete_ flag, set by whichever path runs first, keeps
 * the other from running the command again. Every event then goes on to
 * ToolBandHookC::HandleEvent.
 */
#include "host/hook/hook.h"

#include <cstring>

#include "platform/com/bstr.h"

using quorvia::ComPtr;

namespace {

constexpr char kPageProcessor[] = "Quorvia.PageProcessor";

// The hook's type description, as far as anything asks for it: the
// interface has no members of its own.
class HookTypeInfo : public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel>, public ITypeInfo {
 public:
  static const quorvia::InterfaceEntry* InterfaceTable() { return quorvia::InterfaceTableOf<HookTypeInfo, ITypeInfo>(); }
};

// The one type description both dispatch objects hand out.
HRESULT TypeInfoAt(UINT index, ITypeInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Both GetTypeInfoCount methods report one description, so only index 0 is valid; each call
  // makes a new object.
  if (index != 0) return DISP_E_BADINDEX;
  auto info = quorvia::MakeComObject<HookTypeInfo>();
  return info ? info->QueryInterface(quorvia::IIDOf<ITypeInfo>(), reinterpret_cast<void**>(out)) : E_OUTOFMEMORY;
}

}  // namespace

// ------------------------------------------------------------- listener

COnReadyStateEventIDispatch::COnReadyStateEventIDispatch(CommandI* command, IHTMLDocument2* document)
    : command_(command), document_(document) {
  if (document_ != nullptr) document_->AddRef();
}

COnReadyStateEventIDispatch::~COnReadyStateEventIDispatch() {
  if (document_ != nullptr) document_->Release();
}

HRESULT COnReadyStateEventIDispatch::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The document calls the listener through IDispatch alone.
  if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
  *out = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

ULONG COnReadyStateEventIDispatch::AddRef() { return static_cast<ULONG>(++count_); }

ULONG COnReadyStateEventIDispatch::Release() {
  // count_ starts at 1 for the hook's reference, so the listener lives until that and every
  // reference taken since have been released.
  LONG left = --count_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT COnReadyStateEventIDispatch::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT COnReadyStateEventIDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** out) { return TypeInfoAt(index, out); }

HRESULT COnReadyStateEventIDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}

// Every readyState change lands here whatever its DISPID; the state is read back from the document
// rather than from the arguments.
HRESULT COnReadyStateEventIDispatch::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPTINFO*, UINT*) {
  if (document_ == nullptr) return S_OK;
  CComBSTR state;
  if (FAILED(document_->get_readyState(&state)) || state.Get() == nullptr) return S_OK;
  // complete_ stops a second run, whether complete is reported again or the hook has already run
  // the command on DocumentComplete.
  if (state.ToU16String() == u"complete" && complete_ == 0) {
    complete_ = 1;
    if (command_ != nullptr) command_->Execute();
  }
  return S_OK;
}

// ----------------------------------------------------------------- hook

HookC::HookC() : ToolBandHookC(&context_object_), context_object_(this), new_row_(GetNewRow()) {}

HookC::~HookC() { DetachSink(); }

HRESULT HookC::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT HookC::GetTypeInfo(UINT index, LCID, ITypeInfo** out) { return TypeInfoAt(index, out); }

HRESULT HookC::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }

HRESULT HookC::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPTINFO*, UINT*) {
  switch (id) {
    case DISPID_DOWNLOADCOMPLETE:
      if (CommandI* command = context_object_.FindCommand(kPageProcessor)) AttachListener(command);
      break;
    case DISPID_BEFORENAVIGATE2:
      // The old listener is marked not complete and released; the next DownloadComplete makes a
      // fresh one for the new document.
      if (sink_ != nullptr) sink_->SetComplete(false);
      DetachSink();
      break;
    case DISPID_DOCUMENTCOMPLETE: {
      // Only the top-level document counts: its browser object is the
      // first argument, the second entry of the array. A short array or an
      // argument that is no object is not read.
      IWebBrowser2* browser = context_object_.GetBrowser();
      if (params == nullptr || params->rgvarg == nullptr || params->cArgs < 2 || browser == nullptr) break;
      const VARIANT& who = params->rgvarg[1];
      if (who.vt != VT_DISPATCH || who.pdispVal != static_cast<IDispatch*>(browser)) break;
      // Without a listener, or with one that has not run the command, DocumentComplete runs it;
      // complete_ is set first so the listener will not run it again.
      if (sink_ == nullptr || !sink_->IsComplete()) {
        if (CommandI* command = context_object_.FindCommand(kPageProcessor)) {
          if (sink_ != nullptr) sink_->SetComplete(true);
          command->Execute();
        }
        // The listener is detached whether or not the command was found, so this document triggers
        // no further runs through readyState.
        DetachSink();
      }
      break;
    }
    default:
      break;
  }
  // HandleEvent answers a null params with E_INVALIDARG, which then becomes this call's result.
  return HandleEvent(id, params);
}

void HookC::AttachListener(CommandI* command) {
  IWebBrowser2* browser = context_object_.GetBrowser();
  if (browser == nullptr) return;
  ComPtr<IDispatch> dispatch;
  if (FAILED(browser->get_Document(&dispatch)) || !dispatch) return;
  ComPtr<IHTMLDocument2> document;
  ComPtr<IHTMLDocument3> document3;
  if (FAILED(dispatch.As(&document)) || FAILED(dispatch.As(&document3)) || !document || !document3) return;
  // A second DownloadComplete replaces the listener; if detaching the old one fails it stays in
  // place and no new one is made.
  if (sink_ != nullptr) {
    if (FAILED(document3->detachEvent(CComBSTR(u"onreadystatechange"), sink_))) return;
    sink_->Release();
    sink_ = nullptr;
  }
  // The new listener starts with the one reference that sink_ owns.
  sink_ = new COnReadyStateEventIDispatch(command, document.Get());
  document3->attachEvent(CComBSTR(u"onreadystatechange"), sink_, nullptr);
}

void HookC::DetachSink() {
  if (sink_ == nullptr) return;
  // Without a browser or a document only the detach is skipped; the listener is still released.
  if (IWebBrowser2* browser = context_object_.GetBrowser()) {
    ComPtr<IDispatch> dispatch;
    ComPtr<IHTMLDocument3> document3;
    if (SUCCEEDED(browser->get_Document(&dispatch)) && dispatch && SUCCEEDED(dispatch.As(&document3)) && document3) {
      document3->detachEvent(CComBSTR(u"onreadystatechange"), sink_);
    }
  }
  sink_->Release();
  sink_ = nullptr;
}
