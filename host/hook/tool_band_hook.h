// The desk band object the browser creates for the toolbar: the framework's
// part of the browser hook. It takes and drops its site (finding the
// browser, its frame window and its events), answers the browser's desk
// band and input object calls over the band window, and handles the
// framework's events: the first navigation (first-run placement) and the
// browser's quit.
#pragma once

#include "framework/command_container.h"
#include "host/band/desk_band_answers.h"
#include "platform/com/connection_point.h"
#include "platform/com/desk_band.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/object_with_site.h"
#include "platform/com/web_browser.h"

class CWnd;
class ToolBandContextC;
class ToolBandReflectionC;

class ToolBandHookC : public IObjectWithSite,
                      public IInputObject,
                      public IDeskBand,
                      public quorvia::ComObjectRootEx<quorvia::ComSingleThreadModel> {
 public:
  explicit ToolBandHookC(ToolBandContextC* context);
  virtual ~ToolBandHookC();

  // IObjectWithSite. A site: the browser, its events and the windows; null:
  // everything let go. Failures come back as error codes, never as
  // exceptions.
  HRESULT SetSite(IUnknown* site) override;
  // E_FAIL with a null pointer: the object keeps no site of its own.
  HRESULT GetSite(REFIID iid, void** out) override;

  // IInputObject
  HRESULT UIActivateIO(BOOL activate, MSG* msg) override;
  HRESULT HasFocusIO() override;
  HRESULT TranslateAcceleratorIO(MSG* msg) override;
  // IOleWindow, IDockingWindow, IDeskBand
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL enter_mode) override;
  HRESULT ShowDW(BOOL show) override;
  HRESULT CloseDW(DWORD reserved) override;
  HRESULT ResizeBorderDW(const RECT* border, IUnknown* site, BOOL reserved) override;
  HRESULT GetBandInfo(DWORD band_id, DWORD view_mode, DESKBANDINFO* info) override;

  // The framework's handling of a browser event: NavigateComplete2 runs
  // the first-run check once per object, OnQuit closes the context.
  // E_INVALIDARG without parameters.
  HRESULT HandleEvent(DISPID id, DISPPARAMS* params);

  IWebBrowser2* GetBrowser() const { return browser_; }
  HWND GetFrameWindow() const { return frame_window_; }
  bool GetNewRow() const { return answers_.GetNewRow(); }

 protected:
  // The object advised on the browser's events.
  virtual IUnknown* EventSink() = 0;
  // The first navigation after installation: unless "FirstRun" holds a
  // text under the layout store's key, writes "No" there and puts the band
  // on a row of its own in view.
  void FirstRunCheck();

  // Field order follows the hook's record.
  IWebBrowser2* browser_ = nullptr;                  // counted
  IConnectionPointContainer* connection_points_ = nullptr;  // counted
  DWORD cookie_ = 0;
  HWND frame_window_ = nullptr;
  HWND parent_window_ = nullptr;
  ToolBandReflectionC* reflection_ = nullptr;
  CWnd* band_window_ = nullptr;
  IInputObjectSite* input_site_ = nullptr;  // counted
  ToolBandContextC* context_;
  int band_height_ = kToolBandHeight;
  BYTE navigated_ = 0;
  DeskBandAnswersC answers_;
};

// The browser's top-level frame window ("IEFrame" or "CabinetWClass")
// among the thread's windows, or else above parent; null when none.
HWND FindFrameWindow(HWND parent);
