/*
 * Keeps a window's position and state in a registry store between runs. The constructor accepts
 * only an owner whose Top, Left, Height and Width are read-write integer properties and whose
 * WindowState is a read-write enumeration. When Active at run time, Loaded restores the stored
 * values and BeforeDestruction saves them once. The store is the one given to
 * SetFormStorageRegistry, or else a platform store made on first use.
 */
#include "l10n/TlxFormStorage.h"

#include "l10n/TlxPlatformRegistry.h"

RTL_DEFINE_CLASS(TlxFormStorage, TComponent,
                 Published("Active", &TlxFormStorage::Active, &TlxFormStorage::SetActive),
                 Published("RegRootKey", &TlxFormStorage::RegRootKey,
                           &TlxFormStorage::SetRegRootKey),
                 Published("SubKey", &TlxFormStorage::SubKey, &TlxFormStorage::SetSubKey))

namespace {
TlxRegistryStore* g_store = nullptr;
const char* const kGeometry[4] = {"Top", "Left", "Height", "Width"};

// A null component, or one lacking any of these read-write properties, is not a window.
bool IsWindow(TComponent* C) {
  if (!C) return false;
  for (const char* n : kGeometry) {
    const TPropInfo* p = GetPropInfo(C, n);
    if (!p || p->Kind() != tkInteger || !p->Readable() || !p->Writable()) return false;
  }
  const TPropInfo* s = GetPropInfo(C, "WindowState");
  return s && s->Kind() == tkEnumeration && s->Readable() && s->Writable();
}
}  // namespace

void SetFormStorageRegistry(TlxRegistryStore* Store) {
  g_store = Store;
}
TlxRegistryStore* FormStorageRegistry() {
  static TlxPlatformRegistry platform_store;
  return g_store ? g_store : &platform_store;
}

namespace {
// Runs as the base constructor's argument, so an owner that is not a window throws before the
// component is constructed.
TComponent* CheckWindow(TComponent* AOwner) {
  if (!IsWindow(AOwner)) throw EInvalidCast("Invalid class typecast");
  return AOwner;
}
}  // namespace

TlxFormStorage::TlxFormStorage(TComponent* AOwner)
    : TComponent(CheckWindow(AOwner)), form_(AOwner) {}

void TlxFormStorage::Loaded() {
  TComponent::Loaded();
  if (active_ && !ComponentState().Contains(csDesigning)) RestorePosition();
}

void TlxFormStorage::RestorePosition() {
  if (!form_) return;
  TlxRegistryStore* store = FormStorageRegistry();
  // The current geometry and state are kept so a failed restore can put them back.
  int64_t old[4];
  for (int i = 0; i < 4; ++i) old[i] = GetOrdProp(form_, GetPropInfo(form_, kGeometry[i]));
  const TPropInfo* state_prop = GetPropInfo(form_, "WindowState");
  const std::string old_state = GetEnumProp(form_, state_prop);
  store->CreateKey(root_, sub_key_);
  std::optional<std::string> state = store->ReadString(root_, sub_key_, "State");
  // A missing or empty State means nothing was saved yet, and the window keeps its values.
  if (!state || state->empty()) return;
  try {
    for (const char* n : kGeometry) {
      std::optional<int32_t> v = store->ReadInteger(root_, sub_key_, n);
      if (!v) throw Exception(std::string("Invalid value ") + n);
      SetOrdProp(form_, GetPropInfo(form_, n), *v);
    }
    if (state->size() < 3) throw Exception("Invalid state");
    // The third letter tells the saved words apart: Minimized has 'n', Normal 'r', Maximized 'x';
    // any other letter leaves the state unchanged, with the geometry already applied.
    switch ((*state)[2]) {
      case 'n':
        SetEnumProp(form_, state_prop, "wsMinimized");
        break;
      case 'r':
        SetEnumProp(form_, state_prop, "wsNormal");
        break;
      case 'x':
        SetEnumProp(form_, state_prop, "wsMaximized");
        break;
      default:
        break;
    }
  } catch (const Exception&) {
    // A missing geometry value or a too-short state undoes every change made so far.
    for (int i = 0; i < 4; ++i) SetOrdProp(form_, GetPropInfo(form_, kGeometry[i]), old[i]);
    SetEnumProp(form_, state_prop, old_state);
  }
}

void TlxFormStorage::SavePosition() {
  if (!form_) return;
  TlxRegistryStore* store = FormStorageRegistry();
  store->CreateKey(root_, sub_key_);
  const std::string state = GetEnumProp(form_, GetPropInfo(form_, "WindowState"));
  const std::string text = state == "wsMinimized"   ? "Minimized"
                           : state == "wsMaximized" ? "Maximized"
                                                    : "Normal";
  store->WriteString(root_, sub_key_, "State", text);
  // Geometry is written only for a normal window, so the stored bounds stay those of its last
  // normal state.
  if (text != "Normal") return;
  for (const char* n : kGeometry)
    store->WriteInteger(root_, sub_key_, n,
                        static_cast<int32_t>(GetOrdProp(form_, GetPropInfo(form_, n))));
}

void TlxFormStorage::BeforeDestruction() {
  // saved_ limits the save to one run even if BeforeDestruction is reached again.
  if (!saved_ && active_ && !ComponentState().Contains(csDesigning)) {
    saved_ = true;
    SavePosition();
  }
  TComponent::BeforeDestruction();
}
