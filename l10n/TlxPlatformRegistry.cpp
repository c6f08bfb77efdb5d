/*
 * Reads and writes string and 32-bit integer values under a registry root chosen by TMyHKeyType,
 * through the Win32 registry calls. Each operation opens its key through OpenKey, whose holder
 * closes it when it goes out of scope: reads open read-only, writes create the key when missing.
 * Reads answer std::nullopt when the key, the value or the expected type is absent, so a missing
 * value differs from an empty one.
 */
#include "l10n/TlxPlatformRegistry.h"

#include <cstring>
#include <vector>

#include "platform/Registry.h"

namespace {
// Maps the enumeration onto the predefined root keys; an unknown value falls back to the current
// user's root.
HKEY RootKey(TMyHKeyType Root) {
  switch (Root) {
    case lxHKEY_CURRENT_USER: return HKEY_CURRENT_USER;
    case lxHKEY_CLASSES_ROOT: return HKEY_CLASSES_ROOT;
    case lxHKEY_LOCAL_MACHINE: return HKEY_LOCAL_MACHINE;
    case lxHKEY_USERS: return HKEY_USERS;
    case lxHKEY_CURRENT_CONFIG: return HKEY_CURRENT_CONFIG;
    default: return HKEY_CURRENT_USER;
  }
}

// The key opened (or created), closed when the holder goes; empty when it
// cannot be opened.
TRegKeyHolder OpenKey(TMyHKeyType Root, const std::string& Key, bool Create) {
  HKEY key = nullptr;
  // Creating asks for full access so values can be written; opening asks only for read access. Any
  // failure code leaves the holder empty.
  const LONG rc = Create ? RegCreateKeyEx(RootKey(Root), Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          &key, nullptr)
                         : RegOpenKeyEx(RootKey(Root), Key.c_str(), 0, KEY_READ, &key);
  return TRegKeyHolder(rc == ERROR_SUCCESS ? key : nullptr);
}

std::optional<std::vector<BYTE>> Query(TMyHKeyType Root, const std::string& Key,
                                       const std::string& Name, DWORD Type) {
  const TRegKeyHolder k = OpenKey(Root, Key, false);
  if (!k) return std::nullopt;
  DWORD type = 0, size = 0;
  // A first call with no buffer fills only the type and the needed size; a value of another type
  // than the one asked for counts as missing.
  if (RegQueryValueEx(k.get(), Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != Type)
    return std::nullopt;
  std::vector<BYTE> data(size);
  if (RegQueryValueEx(k.get(), Name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second call reports how many bytes it wrote, and the buffer is trimmed to that.
  data.resize(size);
  return data;
}
}  // namespace

void TlxPlatformRegistry::CreateKey(TMyHKeyType Root, const std::string& Key) {
  // The holder is a temporary, so the created key is closed again at once; a failure goes
  // unreported.
  OpenKey(Root, Key, true);
}

std::optional<std::string> TlxPlatformRegistry::ReadString(TMyHKeyType Root, const std::string& Key,
                                                           const std::string& Name) {
  auto data = Query(Root, Key, Name, REG_SZ);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  // A stored string normally ends in one NUL byte, which is dropped; a string stored without it is
  // kept whole.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<int32_t> TlxPlatformRegistry::ReadInteger(TMyHKeyType Root, const std::string& Key,
                                                        const std::string& Name) {
  auto data = Query(Root, Key, Name, REG_DWORD);
  // Only a value of exactly four bytes is accepted; memcpy copies it out, so the buffer need not
  // be aligned.
  if (!data || data->size() != 4) return std::nullopt;
  int32_t v;
  std::memcpy(&v, data->data(), 4);
  return v;
}

void TlxPlatformRegistry::WriteString(TMyHKeyType Root, const std::string& Key, const std::string& Name,
                                      const std::string& Value) {
  const TRegKeyHolder k = OpenKey(Root, Key, true);
  // The length passed counts the terminating NUL. When the key cannot be opened or created,
  // nothing is written and nothing is reported.
  if (k)
    RegSetValueEx(k.get(), Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                  static_cast<DWORD>(Value.size() + 1));
}

void TlxPlatformRegistry::WriteInteger(TMyHKeyType Root, const std::string& Key, const std::string& Name,
                                       int32_t Value) {
  const TRegKeyHolder k = OpenKey(Root, Key, true);
  if (k)
    RegSetValueEx(k.get(), Name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), 4);
}
