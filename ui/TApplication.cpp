/*
 * Runs the program's message loop and the state shared across forms. The first TApplication
 * created becomes the global Application; it owns the forms and keeps a hidden window whose timers
 * drive hints and whose messages hooks may intercept. Run repeats HandleMessage, which handles one
 * queued message through ProcessMessage, or with none queued idles: it updates actions, calls
 * OnIdle and waits. Exceptions escaping a message, an idle step or queued thread work end in
 * HandleException. Hints follow one cycle: HintMouseMessage arms the show timer, its firing calls
 * ActivateHint, and HideHint or CancelHint end it.
 */
#include "ui/TApplication.h"

#include <algorithm>

#include "platform/SysInfo.h"
#include "rtl/TThread.h"
#include "ui/MessageDlg.h"
#include "ui/TAction.h"
#include "ui/TForm.h"
#include "ui/THintWindow.h"
#include "ui/TScreen.h"

RTL_DEFINE_CLASS(TApplication, TComponent)

TApplication* Application = nullptr;

namespace {
// Timer ids on the application's window; each is killed when it fires, so both act as one-shot
// timers.
constexpr uintptr_t kHintShowTimer = 1;
constexpr uintptr_t kHintHideTimer = 2;
}  // namespace

// Screen is made before Application; the constructor also makes Screen when it is missing.
void InitControls() {
  if (!Screen) Screen = new TScreen(nullptr);
  if (!Application) Application = new TApplication(nullptr);
}

// Application goes first, so its forms are freed while Screen still exists; each global is nulled
// only after Free returns.
void DoneControls() {
  if (Application) {
    TApplication* a = Application;
    a->Free();
    Application = nullptr;
  }
  if (Screen) {
    TScreen* s = Screen;
    s->Free();
    Screen = nullptr;
  }
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  // Only the first instance becomes the global; later ones take neither the global nor the
  // exception handler.
  if (!Application) Application = this;
  if (!Screen) Screen = new TScreen(nullptr);
  // Errors of work that threads queued for the main thread come here.
  if (Application == this)
    SetApplicationHandleException([this](TObject* Sender) { HandleException(Sender); });
}

TApplication::~TApplication() {
  // A second instance leaves the first one's global and handler alone.
  if (Application == this) {
    Application = nullptr;
    SetApplicationHandleException(nullptr);
  }
}

void TApplication::BeforeDestruction() {
  // Order matters here. Hints are cancelled while handle_ still exists, so their timers can be
  // killed. DestroyComponents then frees the owned components, including forms made by CreateForm
  // and the hint window, so the pointers to them are cleared. The hidden window goes last.
  Destroying();
  CancelHint();
  DestroyComponents();
  hintWindow_ = nullptr;
  mainForm_ = nullptr;
  if (handle_) {
    DeallocateHWnd(handle_);
    handle_ = nullptr;
  }
  inherited::BeforeDestruction();
}

void TApplication::Initialize() { Handle(); }

HWND TApplication::Handle() {
  // Made on first use; its messages go to WndProc.
  if (!handle_) handle_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  return handle_;
}

void TApplication::Minimize() { SetHiddenWindowIconic(Handle(), true); }

void TApplication::Restore() { SetHiddenWindowIconic(Handle(), false); }

void TApplication::FormCreated(TCustomForm* Form) {
  // The first form created becomes the main form; DoCreate runs after that is recorded.
  if (!mainForm_) mainForm_ = Form;
  Form->DoCreate();
}

void TApplication::FormDestroyed(TCustomForm* Form) {
  if (mainForm_ == Form) mainForm_ = nullptr;
}

// terminated_ is set only when ProcessMessage takes WM_QUIT, which Terminate posts; the loop then
// ends without idling again.
void TApplication::Run() {
  Handle();
  if (mainForm_) mainForm_->Show();
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate() { PostQuitMessage(0); }

bool TApplication::ProcessMessage(MSG& Msg) {
  // Returns false only when the queue is empty; WM_QUIT is swallowed rather than dispatched, and
  // it stops Run.
  if (!PeekMessage(Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  try {
    bool handled = false;
    if (OnMessage) OnMessage(Msg, handled);
    // Any key, click or wheel turn cancels a showing hint, whether or not OnMessage handled it.
    if (hintActive_) {
      switch (Msg.message) {
        case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_MOUSEWHEEL:
          CancelHint();
      }
    }
    // A key down goes first to the control owning the target window, as CN_KEYDOWN; a nonzero
    // answer consumes it before translation and dispatch.
    if (!handled && (Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN)) {
      if (TWinControl* c = TWinControl::FindControl(Msg.hwnd))
        handled = c->Perform(CN_KEYDOWN, Msg.wParam, Msg.lParam) != 0;
    }
    if (!handled) {
      TranslateMessage(Msg);
      DispatchMessage(Msg);
    }
  } catch (...) {
    // One message's failure is shown to the user; the loop goes on.
    HandleException(this);
  }
  return true;
}

void TApplication::ProcessMessages() {
  // Drains the whole queue, WM_QUIT included; it does not stop early once terminated.
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

void TApplication::Idle() {
  // The pointer left every window of the program: no control is under it.
  if (mouseControl_) {
    TPoint p;
    GetCursorPos(&p);
    if (!FindVCLWindow(p)) MouseOver(nullptr);
  }
  // done starts true. OnIdle sets it false to skip WaitMessage, so the next HandleMessage idles
  // again at once.
  bool done = true;
  try {
    if (Screen) {
      // Only components owned directly by a visible form are visited: action lists update their
      // actions, and visible controls initiate theirs.
      for (int32_t i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (!f->Visible()) continue;
        for (int c = 0; c < f->ComponentCount(); ++c) {
          TComponent* comp = f->Components(c);
          if (auto* list = dynamic_cast<TCustomActionList*>(comp)) list->UpdateActions();
          else if (auto* ctl = dynamic_cast<TControl*>(comp); ctl && ctl->Visible()) ctl->InitiateAction();
        }
      }
    }
    if (OnIdle) OnIdle(this, done);
  } catch (...) {
    // A failing action update or OnIdle must not stop the idle loop.
    HandleException(this);
  }
  // WaitMessage blocks until a message arrives, so an idle program does not spin.
  if (done && !terminated_) WaitMessage();
}

void TApplication::WndProc(TMessage& Message) {
  // Iterates over a copy, so a hook may hook or unhook while it runs. The first hook answering
  // true ends handling, and the default procedure is skipped.
  std::vector<THook> copy = hooks_;
  for (auto& h : copy)
    if (h.Hook && h.Hook(Message)) return;
  switch (Message.Msg) {
    case WM_TIMER:
      if (Message.WParam == kHintShowTimer) {
        // Killing the show timer at once makes it fire once; ActivateHint may restart it.
        KillTimer(handle_, kHintShowTimer);
        TPoint p;
        GetCursorPos(&p);
        ActivateHint(p);
        return;
      }
      if (Message.WParam == kHintHideTimer) {
        KillTimer(handle_, kHintHideTimer);
        HideHint();
        return;
      }
      break;
    case WM_ACTIVATEAPP:
      ActivateApp(Message.WParam != 0);
      return;
  }
  // Messages that no hook or case took, including other timers, go to the default window
  // procedure.
  Message.Result = DefWindowProc(handle_, Message.Msg, Message.WParam, Message.LParam);
}

bool TApplication::IsShortCut(WPARAM Key, LPARAM KeyData) {
  // Without hooks nothing could take the key, so no message is sent; otherwise the hooks answer
  // through WndProc.
  if (hooks_.empty()) return false;
  return SendMessage(Handle(), CM_APPKEYDOWN, Key, KeyData) != 0;
}

bool TApplication::IsSysCommand(TMessage& SysCommand) {
  if (hooks_.empty()) return false;
  return SendMessage(Handle(), CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&SysCommand)) != 0;
}

bool TApplication::HelpContext(int32_t Context) { return HelpCommand(HELP_CONTEXT, Context); }

bool TApplication::HelpCommand(uint16_t Command, intptr_t Data) {
  if (!OnHelp) return false;
  // callHelp is handed to the handler, but its value is not read afterwards.
  bool callHelp = true;
  return OnHelp(Command, Data, callHelp);
}

int32_t TApplication::HookMainWindow(TWindowHook Hook) {
  // Ids start at 1 and only grow, so an id is never reused; pass it to UnhookMainWindow.
  hooks_.push_back(THook{nextHookId_, std::move(Hook)});
  return nextHookId_++;
}

void TApplication::UnhookMainWindow(int32_t Id) {
  // Removes every hook with that id; an unknown id changes nothing.
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [Id](const THook& h) { return h.Id == Id; }),
               hooks_.end());
}

void TApplication::ActivateApp(bool Active) {
  // Repeated notices of the same state fire no event; deactivation also cancels any hint.
  if (active_ == Active) return;
  active_ = Active;
  if (Active) {
    if (OnActivate) OnActivate(this);
  } else {
    CancelHint();
    if (OnDeactivate) OnDeactivate(this);
  }
}

// ---- Exceptions

void TApplication::HandleException(TObject* Sender) {
  // Outside a catch block there is no current exception, and nothing happens.
  std::exception_ptr ep = std::current_exception();
  if (!ep) return;
  // EAbort is caught first and ignored. A std::exception is wrapped with its what() text and
  // anything else as "Unknown error", so OnException always receives an Exception.
  try {
    std::rethrow_exception(ep);
  } catch (EAbort&) {
  } catch (Exception& e) {
    if (OnException) OnException(Sender, e);
    else ShowException(e);
  } catch (std::exception& e) {
    Exception wrapped(e.what());
    if (OnException) OnException(Sender, wrapped);
    else ShowException(wrapped);
  } catch (...) {
    Exception wrapped("Unknown error");
    if (OnException) OnException(Sender, wrapped);
    else ShowException(wrapped);
  }
}

void TApplication::ShowException(Exception& E) {
  // An empty title falls back to the translated Error caption; MB_ICONSTOP gives the error icon
  // and a single OK button.
  std::string caption = title_.empty() ? MsgDlgCaption(mdcError) : title_;
  MessageBox(E.Message(), caption, MB_OK | MB_ICONSTOP);
}

int32_t TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  return ::MessageBox(nullptr, Text, Caption, Flags);
}

// ---- Mouse and hints

void TApplication::MouseOver(TControl* Control) {
  // mouseControl_ changes before CM_MOUSELEAVE is sent. The recheck below skips CM_MOUSEENTER when
  // the leave handler already recorded another control.
  if (Control == mouseControl_) return;
  TControl* old = mouseControl_;
  mouseControl_ = Control;
  if (old) old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(old));
  if (Control && mouseControl_ == Control) {
    Control->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(Control));
    // A graphic control has no window of its own, so leaving is tracked on its parent's window; a
    // parent without a handle gets no tracking.
    TWinControl* w = dynamic_cast<TWinControl*>(Control);
    if (!w) w = Control->Parent();
    if (w && w->HandleAllocated()) {
      TRACKMOUSEEVENT tme;
      tme.dwFlags = TME_LEAVE;
      tme.hwndTrack = w->Handle();
      TrackMouseEvent(&tme);
    }
  }
}

void TApplication::MouseLeftWindow(TWinControl* Control) {
  if (!mouseControl_) return;
  // The pointer was inside Control if the tracked control is Control itself, or a graphic child
  // painted on Control's window; windowed children have windows of their own.
  bool inside = mouseControl_ == Control ||
                (mouseControl_->Parent() == Control && !dynamic_cast<TWinControl*>(mouseControl_));
  if (!inside) return;
  MouseOver(nullptr);
  if (hintControl_ == Control || (hintControl_ && hintControl_->Parent() == Control)) CancelHint();
}

void TApplication::ControlDestroyed(TControl* Control) {
  // Drops pointers to a control being destroyed, so no later mouse or hint step uses it.
  if (mouseControl_ == Control) mouseControl_ = nullptr;
  if (hintControl_ == Control) CancelHint();
  if (hintWindow_ == Control) hintWindow_ = nullptr;
}

void TApplication::SetShowHint(bool v) {
  if (showHint_ == v) return;
  showHint_ = v;
  if (!v) CancelHint();
}

void TApplication::SetHint(const std::string& v) {
  if (hint_ == v) return;
  hint_ = v;
  if (OnHint) OnHint(this);
}

void TApplication::StartHintTimer(int32_t Pause) {
  // The pause is at least 1 ms, and killing first restarts a running timer. Handle() makes sure
  // the window exists, so handle_ is valid for SetTimer.
  KillTimer(Handle(), kHintShowTimer);
  SetTimer(handle_, kHintShowTimer, UINT(std::max(1, Pause)));
}

void TApplication::HintMouseMessage(TControl* Control, TMessage& Message) {
  // LParam holds the mouse message's client coordinates; the area check below uses screen
  // coordinates.
  TPoint sp = Control->ClientToScreen(TPoint{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
  // Within the area its hint belongs to, the hint stays as it is: showing,
  // still waiting, or gone after its time. Leaving the area asks again, so
  // that the next button of a toolbar shows its own hint even after the
  // last one timed out.
  if (Control == hintControl_ && PtInRect(&hintCursorRect_, sp)) return;
  bool wasShowing = hintActive_;
  HideHint();
  KillTimer(Handle(), kHintShowTimer);
  KillTimer(handle_, kHintHideTimer);
  hintControl_ = Control;
  SetHint(GetLongHint(Control->Hint()));
  hintCursorRect_ = TRect{0, 0, 0, 0};
  // The control's Hint is not asked here: a control that tells its hint
  // per point (a toolbar, whose mouse move sets Hint after this runs)
  // answers when the hint is due (CM_HINTSHOW).
  if (!showHint_ || !Control->ShowHint()) return;
  TPoint tl = Control->ClientToScreen(TPoint{0, 0});
  hintCursorRect_ = Bounds(tl.X, tl.Y, Control->Width(), Control->Height());
  // If a hint was showing when the pointer moved on, the next one comes quickly: 50 ms by default
  // instead of 500. The control may change the pause through CM_HINTSHOWPAUSE.
  int32_t pause = wasShowing ? hintShortPause_ : hintPause_;
  Control->Perform(CM_HINTSHOWPAUSE, wasShowing ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
  StartHintTimer(pause);
}

void TApplication::ActivateHint(TPoint CursorPos) {
  TControl* c = hintControl_;
  if (!c || !showHint_) return;
  // If another control is now under the pointer, the pending hint is dropped.
  if (FindDragTarget(CursorPos, true) != c) {
    CancelHint();
    return;
  }
  THintInfo info;
  info.HintControl = c;
  // The hint sits below the pointer: with a 32-pixel cursor it starts 16 + 4 = 20 pixels lower.
  info.HintPos = TPoint{CursorPos.X, CursorPos.Y + GetSystemMetrics(SM_CYCURSOR) / 2 + 4};
  info.HintMaxWidth = Screen ? Screen->Width() : 640;
  info.HintColor = hintColor_;
  info.CursorRect = c->ClientRect();
  info.CursorPos = c->ScreenToClient(CursorPos);
  info.HideTimeout = hintHidePause_;
  info.HintStr = GetShortHint(c->Hint());
  // A nonzero CM_HINTSHOW answer vetoes the hint. Otherwise OnShowHint may still veto it, or
  // change its text, position, colour and timeouts through info.
  bool canShow = c->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) {
    // Nothing to show here: the next move asks again.
    hintActive_ = false;
    hintCursorRect_ = TRect{0, 0, 0, 0};
    return;
  }
  if (!hintWindow_) {
    hintWindow_ = new THintWindow(this);
  }
  hintWindow_->SetColor(info.HintColor);
  TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  OffsetRect(&r, info.HintPos.X, info.HintPos.Y);
  hintWindow_->ActivateHintData(r, info.HintStr, info.HintData);
  hintActive_ = true;
  // CursorRect, which CM_HINTSHOW may have narrowed, is kept in screen coordinates; moves within
  // it leave the hint alone.
  TPoint tl = c->ClientToScreen(info.CursorRect.TopLeft());
  hintCursorRect_ = Bounds(tl.X, tl.Y, info.CursorRect.Width(), info.CursorRect.Height());
  // A ReshowTimeout restarts the show timer, so the hint is asked for again while the pointer
  // stays.
  if (info.HideTimeout > 0) SetTimer(handle_, kHintHideTimer, UINT(info.HideTimeout));
  if (info.ReshowTimeout > 0) StartHintTimer(info.ReshowTimeout);
}

void TApplication::HideHint() {
  // Hides the window but keeps hintControl_, so moving within the same area does not ask again;
  // CancelHint also forgets the control.
  hintActive_ = false;
  if (hintWindow_) hintWindow_->ReleaseHandle();
}

void TApplication::CancelHint() {
  // Checks handle_ rather than calling Handle(), so cancelling never creates the window.
  if (handle_) {
    KillTimer(handle_, kHintShowTimer);
    KillTimer(handle_, kHintHideTimer);
  }
  HideHint();
  hintControl_ = nullptr;
}
