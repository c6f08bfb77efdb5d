/*
 * Builds and runs modal message dialogs. CreateMessageDialog lays out a form with an optional
 * drawn icon, a wrapping message label and a centred row of buttons. The MessageDlg family,
 * ShowMessage and MessageBox wrap it: each shows the form modally, frees it and returns the modal
 * result. Titles and button captions come from one shared table, which SetMsgDlgCaption may
 * replace and MsgDlgCaption reads through LoadResString. The three button tables are indexed by
 * TMsgDlgBtn, and MessageBox turns MB_ flags into a button set, a default button and an icon kind.
 */
#include "ui/MessageDlg.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Draw.h"
#include "platform/Text.h"
#include "rtl/ResourceStrings.h"
#include "ui/NewControl.h"
#include "ui/TApplication.h"
#include "ui/TButton.h"
#include "ui/TLabel.h"
#include "ui/TScreen.h"

namespace {

// A function-local static, so the table exists on first use; entries follow the TMsgDlgCaption
// order, and SetMsgDlgCaption overwrites them in place.
std::array<std::string, MsgDlgCaptionCount>& Captions() {
  static std::array<std::string, MsgDlgCaptionCount> c = {
      "Warning", "Error", "Information", "Confirm", "&Yes", "&No", "OK", "Cancel", "&Abort",
      "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help"};
  return c;
}

// Indexed by TMsgDlgBtn value and parallel to kButtonResult and kButtonName, so all three must
// keep the enum's order.
const TMsgDlgCaption kButtonCaption[] = {mdcYes,   mdcNo,    mdcOK,  mdcCancel,  mdcAbort,   mdcRetry,
                                         mdcIgnore, mdcAll, mdcNoToAll, mdcYesToAll, mdcHelp};
// mbHelp maps to mrNone, so the Help button carries no modal result.
const TModalResult kButtonResult[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry,
                                      mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
// Used as the buttons' component names; for example, mbCancel (index 3) gives "Cancel".
const char* kButtonName[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore",
                             "All", "NoToAll", "YesToAll", "Help"};

// The icon of a dialog kind, drawn in the classic shapes.
class TMessageIcon : public TGraphicControl {
 public:
  // Fixed at 32×32; CreateMessageDialog places it again at the margin.
  TMessageIcon(TComponent* AOwner, TMsgDlgType Kind) : TGraphicControl(AOwner), kind_(Kind) {
    SetBounds(0, 0, 32, 32);
  }

 protected:
  // Every shape stays inside the 32×32 box; mtCustom and any other kind fall to default and paint
  // nothing.
  void Paint() override {
    TCanvas* c = Canvas();
    c->Pen()->SetColor(clBlack);
    switch (kind_) {
      case mtError:
        c->Brush()->SetColor(clRed);
        c->Ellipse(1, 1, 31, 31);
        c->Pen()->SetColor(clWhite);
        c->Pen()->SetWidth(3);
        c->MoveTo(10, 10); c->LineTo(22, 22);
        c->MoveTo(22, 10); c->LineTo(10, 22);
        break;
      case mtWarning:
        c->Brush()->SetColor(clYellow);
        c->Polygon({TPoint{16, 1}, TPoint{31, 30}, TPoint{1, 30}});
        c->Brush()->SetColor(clBlack);
        c->FillRect(Rect(15, 10, 18, 22));
        c->FillRect(Rect(15, 24, 18, 27));
        break;
      case mtInformation:
      case mtConfirmation:
        c->Brush()->SetColor(clWhite);
        c->Ellipse(1, 1, 31, 31);
        c->Font()->SetColor(clBlue);
        c->Font()->SetStyle(TFontStyles{fsBold});
        c->Font()->SetHeight(-20);
        // A transparent text background keeps the white circle visible behind the letter.
        SetBkMode(c->Handle(), TRANSPARENT);
        {
          TRect r = Rect(1, 1, 31, 31);
          DrawText(c->Handle(), kind_ == mtInformation ? "i" : "?", &r,
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        break;
      default: break;
    }
  }

 private:
  TMsgDlgType kind_;
};

// The message: a word longer than the box's line (a long file name, a deep
// folder) breaks where the line ends instead of running past the box's
// edge, so that none of it is hidden.
class TMessageLabel : public TLabel {
 public:
  using TLabel::TLabel;

 protected:
  UINT TextFlags() const override { return TLabel::TextFlags() | DT_EDITCONTROL; }
};

// mtCustom also lands on mdcConfirm here, but CreateMessageDialog uses the application title for
// it instead.
TMsgDlgCaption TitleOf(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return mdcWarning;
    case mtError: return mdcError;
    case mtInformation: return mdcInformation;
    default: return mdcConfirm;
  }
}

}  // namespace

// Out-of-range indexes answer an empty string rather than reading past the table.
std::string MsgDlgCaption(int32_t Index) {
  if (Index < 0 || Index >= MsgDlgCaptionCount) return "";
  return LoadResString(Captions()[size_t(Index)]);
}

// Out-of-range indexes are ignored.
void SetMsgDlgCaption(int32_t Index, const std::string& Text) {
  if (Index >= 0 && Index < MsgDlgCaptionCount) Captions()[size_t(Index)] = Text;
}

TForm* CreateMessageDialog(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           TMsgDlgBtn DefaultButton) {
  // Application must exist before it can own the form.
  InitControls();
  auto* form = new TForm(Application);
  // Until the return, the form is owned here: any throw frees it and rethrows. After the return,
  // the caller owns the form and must free it.
  try {
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(DlgType == mtCustom ? (Application->Title()) : MsgDlgCaption(TitleOf(DlgType)));
    // Worked layout with an icon and three buttons: textLeft = 12 + 32 + 12 = 56 and buttonsW =
    // 3×75 + 2×8 = 241, so the client is at least 265 wide. The buttons sit 16 below the taller of
    // icon and text, and the client height adds 25 + 12 below that.
    const int32_t margin = 12, gap = 8, buttonW = 75, buttonH = 25;
    int32_t textLeft = margin;
    if (DlgType != mtCustom) {
      auto* icon = new TMessageIcon(form, DlgType);
      icon->SetName("Image");
      icon->SetBounds(margin, margin, 32, 32);
      icon->SetParent(form);
      textLeft = margin + 32 + margin;
    }
    auto* label = new TMessageLabel(form);
    label->SetName("Message");
    label->SetShowAccelChar(false);
    label->SetParent(form);
    label->SetCaption(Msg);
    label->SetLeft(textLeft);
    label->SetTop(margin);
    // Long messages wrap at about two thirds of the screen.
    int32_t maxText = std::max(200, Screen->Width() * 2 / 3 - textLeft - margin);
    // For example, a 1920-wide screen with an icon gives 1280 − 56 − 12 = 1212, while very narrow
    // screens still get 200. Only text wider than that limit is wrapped, at that width.
    if (label->Width() > maxText) {
      label->SetWordWrap(true);
      label->SetWidth(maxText);
      label->SetAutoSize(false);
      label->SetAutoSize(true);
    }
    // Buttons always appear in enum order, whatever order the caller built the set in. An empty
    // set still gets OK, which also keeps list.size() − 1 from wrapping around.
    std::vector<TMsgDlgBtn> list;
    for (int b = mbYes; b <= mbHelp; ++b)
      if (Buttons.Contains(TMsgDlgBtn(b))) list.push_back(TMsgDlgBtn(b));
    if (list.empty()) list.push_back(mbOK);
    int32_t buttonsW = int32_t(list.size()) * buttonW + int32_t(list.size() - 1) * gap;
    int32_t clientW = std::max(buttonsW + 2 * margin, textLeft + label->Width() + margin);
    int32_t textBottom = std::max(margin + (DlgType != mtCustom ? 32 : 0), margin + label->Height());
    int32_t buttonTop = textBottom + margin + 4;
    form->SetClientSize(clientW, buttonTop + buttonH + margin);
    bool hasCancel = Buttons.Contains(mbCancel);
    // Centres the row; when the text is wider than the buttons, x is larger than the margin.
    int32_t x = (clientW - buttonsW) / 2;
    for (TMsgDlgBtn b : list) {
      auto* button = NewControl<TButton>(form, kButtonName[b], form);
      button->SetCaption(MsgDlgCaption(kButtonCaption[b]));
      button->SetModalResult(kButtonResult[b]);
      button->SetBounds(x, buttonTop, buttonW, buttonH);
      // If DefaultButton is not in the list, no button is default or active.
      if (b == DefaultButton) {
        button->SetDefault(true);
        form->SetActiveControl(button);
      }
      // Escape picks Cancel when present; otherwise it picks No, or the only button of a
      // single-button dialog. For example, Yes/No makes No the cancel button, while
      // Abort/Retry/Ignore has none.
      if (b == mbCancel || (!hasCancel && (b == mbNo || (list.size() == 1)))) button->SetCancel(true);
      x += buttonW + gap;
    }
    return form;
  } catch (...) {
    form->Free();
    throw;
  }
}

int32_t MessageDlgDef(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                      TMsgDlgBtn DefaultButton) {
  // The form is freed on both paths, so the returned value is all that survives.
  TForm* form = CreateMessageDialog(Msg, DlgType, Buttons, DefaultButton);
  TModalResult r = mrCancel;
  try {
    r = form->ShowModal();
  } catch (...) {
    form->Free();
    throw;
  }
  form->Free();
  return r;
}

// The help context is accepted but not used.
int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t) {
  // The default prefers OK, then Yes, then Cancel. When that button is not in the set, the first
  // button in enum order wins, so {Abort, Retry} defaults to Abort. An empty set leaves mbCancel,
  // which matches no shown button.
  TMsgDlgBtn def = Buttons.Contains(mbOK)    ? mbOK
                   : Buttons.Contains(mbYes) ? mbYes
                                             : mbCancel;
  for (int b = mbYes; b <= mbHelp; ++b)
    if (Buttons.Contains(TMsgDlgBtn(b))) {
      if (!Buttons.Contains(def)) def = TMsgDlgBtn(b);
      break;
    }
  return MessageDlgDef(Msg, DlgType, Buttons, def);
}

// mtCustom gives no icon and uses the application title.
void ShowMessage(const std::string& Msg) { MessageDlgDef(Msg, mtCustom, TMsgDlgButtons{mbOK}, mbOK); }

int32_t MessageBox(HWND, const std::string& Text, const std::string& Caption, UINT Type) {
  TMsgDlgButtons buttons;
  std::vector<TMsgDlgBtn> order;
  // Unknown type values fall back to a single OK button.
  switch (Type & MB_TYPEMASK) {
    case MB_OKCANCEL: order = {mbOK, mbCancel}; break;
    case MB_ABORTRETRYIGNORE: order = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: order = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: order = {mbYes, mbNo}; break;
    case MB_RETRYCANCEL: order = {mbRetry, mbCancel}; break;
    default: order = {mbOK}; break;
  }
  for (TMsgDlgBtn b : order) buttons.Include(b);
  // The default-button field counts from 0 and is clamped to the last button: MB_YESNO |
  // MB_DEFBUTTON3 gives 2, clamped to 1, so No is the default.
  size_t defIndex = std::min(order.size() - 1, size_t((Type & MB_DEFMASK) >> 8));
  TMsgDlgType kind = mtCustom;
  // Without a recognised icon flag the dialog is mtCustom and has no icon.
  switch (Type & MB_ICONMASK) {
    case MB_ICONHAND: kind = mtError; break;
    case MB_ICONQUESTION: kind = mtConfirmation; break;
    case MB_ICONEXCLAMATION: kind = mtWarning; break;
    case MB_ICONASTERISK: kind = mtInformation; break;
  }
  TForm* form = CreateMessageDialog(Text, kind, buttons, order[defIndex]);
  // Set after creation, replacing the title CreateMessageDialog chose.
  form->SetCaption(Caption);
  if (Type & MB_TOPMOST) form->SetFormStyle(fsStayOnTop);
  TModalResult r;
  try {
    r = form->ShowModal();
  } catch (...) {
    form->Free();
    throw;
  }
  form->Free();
  // A dialog closed from its title bar answers Cancel, or the only/No button.
  if (r == mrCancel && !buttons.Contains(mbCancel))
    r = buttons.Contains(mbNo) ? mrNo : buttons.Contains(mbOK) ? mrOk : mrAbort;
  return r;  // the ID_ codes equal the modal results
}
