/*
 * Gives the test fixtures their font copying, declares through RTL_DEFINE_CLASS which properties
 * each fixture class publishes, and supplies helpers that build translation payload text and
 * assemble a test window. BuildWindow first creates the controls the payloads name, then a TlxLang
 * whose language count, names, translate type, dispatcher and data are all set between the form's
 * BeginLoading and EndLoading, so the data are read while loading and the end of loading can act
 * on them. LangOf later finds that component again among the form's owned components.
 */
#include "LangFixtures.h"

// Only another TFont is copied field by field (name, size, charset); any other source goes to
// TPersistent::Assign. SetFont relies on this, so a control keeps its own font object and only
// takes over the values.
void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    name_ = f->name_;
    size_ = f->size_;
    charset_ = f->charset_;
    return;
  }
  TPersistent::Assign(Source);
}

RTL_DEFINE_CLASS(TFont, TPersistent, Published("Name", &TFont::Name, &TFont::SetName),
                 Published("Size", &TFont::Size, &TFont::SetSize),
                 Published("Charset", &TFont::Charset, &TFont::SetCharset))
RTL_DEFINE_CLASS(TFixAction, TComponent)
RTL_DEFINE_CLASS(TFixCaptioned, TComponent,
                 Published("Caption", &TFixCaptioned::Caption, &TFixCaptioned::SetCaption),
                 Published("Hint", &TFixCaptioned::Hint, &TFixCaptioned::SetHint),
                 Published("Font", &TFixCaptioned::Font, &TFixCaptioned::SetFont))
RTL_DEFINE_CLASS(TFixControl, TFixCaptioned,
                 Published("ParentFont", &TFixControl::ParentFont, &TFixControl::SetParentFont),
                 Published("Action", &TFixControl::Action, &TFixControl::SetAction),
                 Published("Text", &TFixControl::Text, &TFixControl::SetText))
RTL_DEFINE_CLASS(TFixCombo, TFixControl,
                 Published("Items", &TFixCombo::Items, &TFixCombo::SetItems),
                 Published("ItemIndex", &TFixCombo::ItemIndex, &TFixCombo::SetItemIndex))
RTL_DEFINE_CLASS(TFixPanel, TCollectionItem,
                 Published("Caption", &TFixPanel::Caption, &TFixPanel::SetCaption),
                 Published("Font", &TFixPanel::Font, &TFixPanel::SetFont),
                 Published("Lines", &TFixPanel::Lines, &TFixPanel::SetLines))
RTL_DEFINE_CLASS(TFixStatusBar, TFixControl,
                 Published("Panels", &TFixStatusBar::Panels, &TFixStatusBar::SetPanels))
RTL_DEFINE_CLASS(TFixField, TComponent,
                 Published("DisplayLabel", &TFixField::DisplayLabel, &TFixField::SetDisplayLabel))
RTL_DEFINE_CLASS(TFixForm, TFixCaptioned,
                 Published("Left", &TFixForm::Left, &TFixForm::SetLeft),
                 Published("Top", &TFixForm::Top, &TFixForm::SetTop),
                 Published("Width", &TFixForm::Width, &TFixForm::SetWidth),
                 Published("Height", &TFixForm::Height, &TFixForm::SetHeight),
                 Published("WindowState", &TFixForm::WindowState, &TFixForm::SetWindowState))
RTL_DEFINE_CLASS(TfrmMain, TFixForm)
RTL_DEFINE_CLASS(TfrmOptions, TFixForm)

std::string Line(const std::string& Key, std::initializer_list<std::string> Columns) {
  // Every column, the key included, is closed by D. For example, Line("K", {"a", ""}) gives
  // "K\1a\1\1", and an empty column list gives just "K\1".
  std::string s = Key + D;
  for (auto& c : Columns) s += c + D;
  return s;
}

std::string Payload(std::initializer_list<std::string> Lines) {
  std::string s;
  // Payload({"stCaptions", l}) gives "stCaptions\r\n" followed by l and "\r\n"; an empty list
  // gives an empty string.
  for (auto& l : Lines) s += l + "\r\n";
  return s;
}

TlxLang* BuildWindow(TFixForm* Form, const TWindowSpec& Spec) {
  Form->SetCaption("Designed");
  auto* ok = new TFixControl(Form);
  ok->SetName("btnOK");
  ok->SetCaption("OK");
  auto* combo = new TFixCombo(Form);
  combo->SetName("cbKind");
  auto* bar = new TFixStatusBar(Form);
  bar->SetName("sbMain");
  // Three panels let payload keys address Panels[0] to Panels[2]; MainPayload uses Panels[1].
  for (int i = 0; i < 3; ++i) bar->Panels()->Add();
  auto* field = new TFixField(Form);
  field->SetName("fldName");
  auto* lang = new TlxLang(Form);
  lang->SetName("lxLang1");
  Form->BeginLoading();
  TStringList names;
  // Keeps only the first Spec.Languages names: 2 keeps English and French, while any value of six
  // or more keeps all six.
  for (const char* n : {"English", "French", "German", "Italian", "Portuguese", "Spanish"})
    if (names.Count() < Spec.Languages) names.Add(n);
  lang->SetNumOfLanguages(Spec.Languages);
  lang->SetLangNames(&names);
  lang->SetTranslateType(Spec.Translate);
  // With no dispatcher the component stays unlinked and uses only its own payload.
  if (Spec.Dispatcher) lang->SetLangDispatcher(Spec.Dispatcher);
  lang->ReadTranslationDataText(Spec.Payload);
  Form->EndLoading();
  return lang;
}

TlxLang* LangOf(TComponent* Form) {
  // Returns the first TlxLang the form owns, or nullptr when it owns none.
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* l = dynamic_cast<TlxLang*>(Form->Components(i))) return l;
  return nullptr;
}
