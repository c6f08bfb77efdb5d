/*
 * Runs the platform's open or save dialog for a TIECommonDialog through a host that can be
 * replaced. TaskModalDialog asks the process-wide factory for a host and records it in host_. It
 * hooks the application's main window for the help message, then calls Run. The platform host
 * turns the record into an OPENFILENAME and installs a hook that captures the template and frame
 * windows and passes each WM_NOTIFY code to Notify. When the dialog ends, the host copies the
 * chosen name, filter index and two option answers back into the record. The host's queries act
 * only while Run is in progress, because they rely on the window handles the hook captured.
 * WindowDestroyed runs DoClose once per execution, whether from WM_DESTROY or after Run returns or
 * throws.
 */
#include "imaging/view/TIECommonDialog.h"

#include <algorithm>
#include <iterator>

#include "ui/MessageDlg.h"
#include "rtl/FileUtils.h"
#include "rtl/Numeric.h"
#include "rtl/ScopeExit.h"
#include "ui/TApplication.h"
#include "ui/TControl.h"
#include "ui/TForm.h"

namespace {

// A function-local static, so the factory exists on first use whatever the static initialisation
// order; SetFileDialogHostFactory assigns through this reference.
TIEFileDialogHostFactory& HostFactory() {
  static TIEFileDialogHostFactory factory = MakePlatformFileDialogHost;
  return factory;
}

// A dialog template in dialog units of the 8-point dialog font (4 units
// across an average character of 6 pixels, 8 units down a line of 13).
TFileDialogTemplate TemplateOf(const std::string& Name) {
  // Dialog units to pixels, rounded by MulDiv: x(288) = 288*6/4 = 432, y(171) = 171*13/8 =
  // 277.875, which rounds to 278.
  const auto x = [](int32_t v) { return MulDiv(v, 6, 4); };
  const auto y = [](int32_t v) { return MulDiv(v, 13, 8); };
  TFileDialogTemplate t;
  // Any other name, including an empty one, takes the wider second layout.
  if (Name == "IDD_IETEMPLATE1") {
    t.Width = x(288);
    t.Height = y(171);
    t.Placeholder = TRect{{x(10)}, {y(4)}, {x(10 + 270)}, {y(4 + 145)}};
  } else {
    t.Width = x(382);
    t.Height = y(181);
    t.Placeholder = TRect{{x(2)}, {y(4)}, {x(2 + 278)}, {y(4 + 145)}};
  }
  return t;
}

// kFlags is indexed by TOpenOption ordinal, so its order must match the enum; options
// {ofOverwritePrompt, ofPathMustExist} give OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, and
// ofOldStyleDialog adds nothing.
DWORD FlagsOf(const TOpenOptions& Options) {
  static const DWORD kFlags[] = {
      OFN_READONLY,           OFN_OVERWRITEPROMPT,  OFN_HIDEREADONLY,     OFN_NOCHANGEDIR,
      OFN_SHOWHELP,           OFN_NOVALIDATE,       OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT,
      OFN_PATHMUSTEXIST,      OFN_FILEMUSTEXIST,    OFN_CREATEPROMPT,     OFN_SHAREAWARE,
      OFN_NOREADONLYRETURN,   OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON,  OFN_NOLONGNAMES,
      0 /* old style: the dialog is always Explorer-style */,             OFN_NODEREFERENCELINKS,
      OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING,    OFN_DONTADDTORECENT,  OFN_FORCESHOWHIDDEN};
  DWORD f = 0;
  for (size_t i = 0; i < std::size(kFlags); ++i)
    if (Options.Contains(static_cast<TOpenOption>(i))) f |= kFlags[i];
  return f;
}

// The four handle fields are set by the hook during Run and cleared after it, so every query below
// answers a default when no dialog is up.
class TPlatformFileDialogHost : public TIEFileDialogHost {
 public:
  bool Run(TIECommonDialog& Dialog, TIEOpenFileRecord& Record) override {
    const TFileDialogTemplate tmpl = TemplateOf(Record.Template);
    OPENFILENAME ofn;
    // The application's window owns the dialog: a help request reaches the
    // hooks on that window.
    if (Application) ofn.hwndOwner = Application->Handle();
    ofn.lpstrFilter = Record.Filter;
    // A negative filter index is sent as 0.
    ofn.nFilterIndex = DWORD(std::max(Record.FilterIndex, 0));
    ofn.lpstrFile = Record.File;
    // The buffer size is capped at 0x7FFFFFFF so it fits a DWORD as a non-negative value.
    ofn.nMaxFile = DWORD(std::min<size_t>(Record.MaxFile, 0x7FFFFFFF));
    ofn.lpstrInitialDir = Record.InitialDir;
    ofn.lpstrTitle = Record.Title;
    // Hook, template and Explorer style are added whatever the options hold, so the hook always
    // receives the notifications.
    ofn.Flags = FlagsOf(Record.Options) | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_EXPLORER;
    // A leading dot is dropped: ".png" is passed as "png".
    ofn.lpstrDefExt = Record.DefExt.starts_with(".") ? Record.DefExt.substr(1) : Record.DefExt;
    ofn.lpTemplate = &tmpl;
    if (Record.NoPlacesBar) ofn.FlagsEx |= OFN_EX_NOPLACESBAR;
    ofn.lpfnHook = [this, &Dialog](HWND hdlg, UINT msg, WPARAM, LPARAM lParam) -> uintptr_t {
      switch (msg) {
        case WM_INITDIALOG:
          // hdlg is the template child; its parent is the Explorer frame that the CDM_ and
          // CommDlg_ calls address.
          template_ = hdlg;
          frame_ = GetParent(hdlg);
          ofn_ = reinterpret_cast<OPENFILENAME*>(lParam);
          return 0;
        case WM_NOTIFY: {
          const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
          if (!n) return 0;
          // The sender of the notification replaces the frame handle taken at initialisation.
          if (n->hdr.hwndFrom) frame_ = n->hdr.hwndFrom;
          // While a choice is being confirmed the record holds it, with the
          // default extension already added.
          choice_ = n->hdr.code == CDN_FILEOK && n->lpOFN ? &n->lpOFN->lpstrFile : nullptr;
          // Notify's answer becomes the hook's result; choice_ is cleared right after, so
          // GetFilePath outside a file OK asks the frame again.
          const intptr_t r = Dialog.Notify(n->hdr.code);
          choice_ = nullptr;
          return uintptr_t(r);
        }
        case WM_DESTROY:
          // This call and the one after Run in TaskModalDialog both land in WindowDestroyed, whose
          // closed_ flag keeps DoClose to one call.
          Dialog.WindowDestroyed();
          return 0;
        default:
          return 0;
      }
    };
    // Set before the modal call, so GetFilterIndex reads the live structure even before
    // WM_INITDIALOG.
    ofn_ = &ofn;
    const bool ok = Record.Save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    template_ = frame_ = nullptr;
    ofn_ = nullptr;
    // Copied back even on cancel, so the record keeps the type the user last picked.
    Record.FilterIndex = int32_t(ofn.nFilterIndex);
    if (ok) {
      // Only a confirmed dialog overwrites the name and the read-only and extension-different
      // answers.
      Record.File = ofn.lpstrFile;
      Record.Options.Set(ofReadOnly, (ofn.Flags & OFN_READONLY) != 0);
      Record.Options.Set(ofExtensionDifferent, (ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0);
    }
    return ok;
  }
  std::string GetFilePath() override {
    if (choice_) return *choice_;
    return frame_ ? CommDlg_OpenSave_GetFilePath(frame_) : std::string();
  }
  std::string GetSpec() override { return frame_ ? CommDlg_OpenSave_GetSpec(frame_) : std::string(); }
  void SetControlText(int32_t Id, const std::string& Text) override {
    if (frame_) SendMessage(frame_, CDM_SETCONTROLTEXT, WPARAM(Id), LPARAM(Text.c_str()));
  }
  void SetDefExt(const std::string& Extension) override {
    if (frame_) CommDlg_OpenSave_SetDefExt(frame_, Extension);
  }
  // Without a running dialog the answer is 1, the first entry.
  int32_t GetFilterIndex() override { return ofn_ ? int32_t(ofn_->nFilterIndex) : 1; }
  TRect TemplateClientRect() override {
    TRect r{};
    if (template_) GetClientRect(template_, r);
    return r;
  }
  TRect PlaceholderRect() override {
    TWinControl* t = TemplateControl();
    if (!t) return TRect{};
    for (int32_t i = 0; i < t->ControlCount(); ++i) {
      TControl* c = t->Controls(i);
      auto* w = dynamic_cast<TWinControl*>(c);
      // The placeholder is found by its dialog id stc32 among the template's windowed children.
      if (w && w->HandleAllocated() && GetDlgCtrlID(w->Handle()) == stc32) return c->BoundsRect();
    }
    // The placeholder is the template's first child.
    return t->ControlCount() > 0 ? t->Controls(0)->BoundsRect() : TRect{};
  }
  bool ConfirmOverwrite(const std::string& FileName) override {
    const std::string name = ExtractFileName(FileName);
    // The question shows only the file name, without its folder, under the save-as caption; only
    // Yes confirms.
    return MessageBox(frame_, FileDlgReplaceQuestion(name), FileDlgText(fdtSaveAs), MB_YESNO | MB_ICONWARNING) ==
           IDYES;
  }
  TWinControl* TemplateControl() override {
    return template_ ? TWinControl::FindControl(template_) : nullptr;
  }
  void SelectFilterIndex(int32_t Index) override {
    if (frame_) SendMessage(frame_, CDM_SELECTTYPE, WPARAM(Index), 0);
  }
  void FocusControl(int32_t Id) override {
    // FindControl maps the dialog item to its wrapping control; no wrapper, or one that cannot
    // take focus, leaves the focus where it is.
    TWinControl* c = frame_ ? TWinControl::FindControl(GetDlgItem(frame_, Id)) : nullptr;
    if (c && c->CanFocus()) c->SetFocus();
  }

 private:
  HWND template_ = nullptr;
  HWND frame_ = nullptr;
  OPENFILENAME* ofn_ = nullptr;
  const std::string* choice_ = nullptr;
};

}  // namespace

std::shared_ptr<TIEFileDialogHost> MakePlatformFileDialogHost() {
  return std::make_shared<TPlatformFileDialogHost>();
}

void SetFileDialogHostFactory(TIEFileDialogHostFactory Factory) {
  // An empty factory restores the platform host, so HostFactory is never left empty by this call.
  HostFactory() = Factory ? std::move(Factory) : MakePlatformFileDialogHost;
}

RTL_DEFINE_CLASS(TIECommonDialog, TComponent)

TIECommonDialog::TIECommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Everything is caught here, so no exception unwinds through the platform dialog's hook; after an
// error the answer is 0, which does not refuse a file OK.
intptr_t TIECommonDialog::Notify(UINT Code) {
  try {
    return WndProc(Code);
  } catch (...) {
    if (Application) Application->HandleException(this);
    return 0;
  }
}

intptr_t TIECommonDialog::WndProc(UINT) { return 0; }

void TIECommonDialog::WindowDestroyed() {
  // closed_ is reset at the start of each TaskModalDialog, which makes DoClose fire once per
  // execution.
  if (closed_) return;
  closed_ = true;
  DoClose();
}

void TIECommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

void TIECommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

bool TIECommonDialog::TaskModalDialog(TIEOpenFileRecord& Record) {
  // Without a factory or a host the dialog is not shown and the answer is false.
  if (!HostFactory()) return false;
  std::shared_ptr<TIEFileDialogHost> host = HostFactory()();
  if (!host) return false;
  host_ = host.get();
  closed_ = false;
  // The dialog asks for help by a message to the application's window.
  const int32_t hook =
      Application ? Application->HookMainWindow([this](TMessage& Message) { return MessageHook(Message); }) : 0;
  // The scope guard unhooks on every exit, including a rethrown error.
  const TScopeExit unhook([hook] {
    if (hook && Application) Application->UnhookMainWindow(hook);
  });
  bool ok = false;
  try {
    ok = host->Run(*this, Record);
  } catch (...) {
    // On an error, OnClose still runs and IsOpen turns false before the error goes on.
    WindowDestroyed();
    host_ = nullptr;
    throw;
  }
  WindowDestroyed();
  host_ = nullptr;
  return ok;
}

bool TIECommonDialog::MessageHook(TMessage& Message) {
  // The registered id is the same for the same string within a session; the message is claimed
  // only when HelpContext is non-zero.
  if (Message.Msg != RegisterWindowMessage(HELPMSGSTRING) || HelpContext() == 0) return false;
  if (Application) Application->HelpContext(HelpContext());
  return true;
}

