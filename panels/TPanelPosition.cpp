/*
 * Stores a panel's geometry and collapsed state in an ini file or under the current user's
 * registry key, and puts it back later. Key and Section name the store and its group, and Location
 * picks ini or registry. SavePosition and LoadPosition both do nothing until Usable holds.
 * SavePosition writes six named integers: Top, Left, Height, FullHeight, Width and Collaps.
 * LoadPosition reads the same names through a single reader over either store, so any value that
 * is missing or unreadable leaves the panel's current value in place.
 */
#include "panels/TPanelPosition.h"

#include <functional>
#include <memory>
#include <optional>

#include "l10n/TMemIniFile.h"
#include "panels/TUxPanel.h"
#include "platform/Registry.h"
#include "rtl/Exception.h"
#include "rtl/StrUtils.h"

// Publishes Save, Key, Section and Location as streamed properties, each with its getter and
// setter.
RTL_DEFINE_CLASS(TPanelPosition, TPersistent, Published("Save", &TPanelPosition::Save, &TPanelPosition::SetSave),
                 Published("Key", &TPanelPosition::Key, &TPanelPosition::SetKey),
                 Published("Section", &TPanelPosition::Section, &TPanelPosition::SetSection),
                 Published("Location", &TPanelPosition::Location, &TPanelPosition::SetLocation))

std::string PanelIniFilePath(const std::string& Key) {
  // A key that contains a slash is taken as a full path, so "cfg/panel.ini" is used unchanged.
  if (Key.find('/') != std::string::npos) return Key;
  const std::string reg = RegistryFilePath();
  // A bare name goes into the directory of the registry file. When that path has no slash, rfind
  // gives npos, npos + 1 wraps to 0, and the name alone is returned.
  return reg.substr(0, reg.rfind('/') + 1) + Key;
}

// Copies the four settings straight into the fields. A source that is not a TPanelPosition goes to
// TPersistent::Assign, which handles or rejects it.
void TPanelPosition::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TPanelPosition*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  key_ = s->Key();
  section_ = s->Section();
  save_ = s->Save();
  location_ = s->Location();
}

bool TPanelPosition::Usable() const {
  // Needs an owning panel, a non-empty key and a non-empty section, and is false while the owner
  // is being designed, so nothing is stored at design time.
  return owner_ && !key_.empty() && !section_.empty() && !owner_->ComponentState().Contains(csDesigning);
}

namespace {

// The key Key below the current user's root, created when missing.
HKEY OpenRoot(const std::string& Key) {
  HKEY root = nullptr;
  // Opening asks for full access and creates the key, even for a load, and it throws with the
  // key's name when that fails.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) !=
      ERROR_SUCCESS)
    throw Exception("Failed to create key " + Key);
  return root;
}

std::optional<int32_t> ReadRegValue(HKEY Key, const char* Name) {
  DWORD type = 0, size = 0;
  // The first query passes no buffer and learns only the type and the byte count. A missing value
  // ends here as nullopt.
  if (RegQueryValueEx(Key, Name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::string data(size, '\0');
  if (RegQueryValueEx(Key, Name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // A stored string may carry its terminator, so the text is cut at the first NUL before it is
    // parsed. Text that is not an integer gives nullopt.
    data.resize(data.find('\0') == std::string::npos ? data.size() : data.find('\0'));
    int32_t v = 0;
    if (TryStrToInt(data, v)) return v;
    return std::nullopt;
  }
  // Any value that is not a string is read as four bytes. A shorter value counts as absent.
  if (size < 4) return std::nullopt;
  // The bytes are taken low byte first, so 2C 01 00 00 gives 300.
  uint32_t v = uint8_t(data[0]) | uint32_t(uint8_t(data[1])) << 8 | uint32_t(uint8_t(data[2])) << 16 |
               uint32_t(uint8_t(data[3])) << 24;
  return int32_t(v);
}

void WriteRegValue(HKEY Key, const char* Name, int32_t Value) {
  DWORD type = 0, size = 0;
  // A value already stored as a string is kept as a string. Anything else, and a missing value,
  // becomes a DWORD.
  if (RegQueryValueEx(Key, Name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    const std::string text = IntToStr(Value);
    // The byte count includes the terminating NUL, so "300" is written as 4 bytes.
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    return;
  }
  const uint32_t v = uint32_t(Value);
  // The value is split low byte first, so -1 becomes FF FF FF FF and reads back through
  // ReadRegValue as -1.
  const BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  RegSetValueEx(Key, Name, 0, REG_DWORD, b, 4);
}

}  // namespace

void TPanelPosition::SavePosition() {
  if (!Usable()) return;
  TCustomUxPanel* p = owner_;
  // Collaps is stored as 1 or 0. FullHeight is saved next to Height so that a panel saved while
  // collapsed can open to its expanded height.
  const std::pair<const char*, int32_t> values[] = {
      {"Top", p->Top()},     {"Left", p->Left()},   {"Height", p->Height()},
      {"FullHeight", p->FullHeight()}, {"Width", p->Width()}, {"Collaps", p->Collaps() ? 1 : 0},
  };
  // clInifile selects the ini file. Every other location uses the registry.
  if (location_ == clInifile) {
    TMemIniFile ini(PanelIniFilePath(key_));
    for (const auto& [name, value] : values) ini.WriteString(section_, name, IntToStr(value));
    // TMemIniFile keeps its writes in memory, so nothing reaches the file until UpdateFile.
    ini.UpdateFile();
    return;
  }
  // Both key creations throw Exception on failure. WndProc, which calls this during window
  // teardown, swallows it.
  TRegKeyHolder root(OpenRoot(key_));
  HKEY section = nullptr;
  if (RegCreateKeyEx(root.get(), section_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &section, nullptr) !=
      ERROR_SUCCESS)
    throw Exception("Failed to create key " + section_);
  TRegKeyHolder held(section);
  for (const auto& [name, value] : values) WriteRegValue(section, name, value);
}

void TPanelPosition::LoadPosition() {
  if (!Usable()) return;
  TCustomUxPanel* p = owner_;
  // The reader returns nullopt for a value that is missing or not an integer. This lets the code
  // below apply one fallback rule to both stores.
  std::function<std::optional<int32_t>(const char*)> read;
  std::unique_ptr<TMemIniFile> ini;
  TRegKeyHolder root, section;
  if (location_ == clInifile) {
    ini = std::make_unique<TMemIniFile>(PanelIniFilePath(key_));
    // The lambda captures ini by reference. Both live until the end of this function, past the
    // last read.
    read = [&](const char* name) -> std::optional<int32_t> {
      int32_t v = 0;
      if (TryStrToInt(ini->ReadString(section_, name, ""), v)) return v;
      return std::nullopt;
    };
  } else {
    root.reset(OpenRoot(key_));
    HKEY s = nullptr;
    // A missing section is no error: section stays empty and every read gives nullopt.
    if (RegOpenKeyEx(root.get(), section_.c_str(), 0, KEY_READ, &s) == ERROR_SUCCESS) section.reset(s);
    read = [&](const char* name) -> std::optional<int32_t> {
      if (!section) return std::nullopt;
      return ReadRegValue(section.get(), name);
    };
  }
  // Each value falls back to the panel's current one, so a partly written store changes only what
  // it holds.
  p->SetTop(read("Top").value_or(p->Top()));
  p->SetLeft(read("Left").value_or(p->Left()));
  p->SetHeight(read("Height").value_or(p->Height()));
  p->SetWidth(read("Width").value_or(p->Width()));
  // Only a stored 1 collapses the panel. A missing or other value expands it.
  p->SetCollaps(read("Collaps").value_or(0) == 1);
  // This is set after SetCollaps, so the stored full height replaces any height that SetCollaps
  // records while collapsing. With no stored value it falls back to the height just applied.
  p->SetFullHeight(read("FullHeight").value_or(p->Height()));
}
