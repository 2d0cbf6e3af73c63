/*
 * Reads a registration script into a tree of roots, keys and values, then either writes that tree
 * into the registry or removes it. Parser is a recursive-descent reader over tokens from Next,
 * using Peek for one token of lookahead. Parse builds Root entries whose Key nodes own their child
 * keys and named values. Register and Unregister walk that tree depth first. The script is parsed
 * again for each direction, so both calls need the same text and replacements to touch the same
 * keys.
 */
#include "host/server/registrar.h"

#include <cctype>
#include <memory>
#include <vector>

#include "platform/registry/registry_api.h"
#include "platform/text/convert.h"

namespace {

// One parsed value: a string after %NAME% replacement or, when is_number is set, a 32-bit number.
// SetValue writes only the field that matches is_number.
struct Value {
  std::string name;  // empty: the default value
  bool is_number = false;
  std::string text;
  DWORD number = 0;
};

// One key from the script. no_remove and force_remove come from the NoRemove and ForceRemove words
// before its name, and both may be set. has_default says whether "= value" followed the name.
struct Key {
  std::string name;
  bool no_remove = false;
  bool force_remove = false;
  bool has_default = false;
  Value default_value;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Key>> keys;
};

struct Root {
  HKEY handle;
  std::vector<std::unique_ptr<Key>> keys;
};

class Parser {
 public:
  Parser(const std::string& text, const RegistrarReplacements& replacements)
      : text_(text), replacements_(replacements) {}

  // Reads root blocks until the text runs out, so an empty or comment-only script gives true with
  // no roots. An unknown root name, a missing "{" or any failure inside a block fails the whole
  // parse, and the callers then return before touching the registry, so a malformed script writes
  // nothing.
  bool Parse(std::vector<Root>* roots) {
    for (;;) {
      std::string token;
      if (!Next(&token)) return true;
      HKEY root = RootOf(token);
      if (root == nullptr || !Expect("{")) return false;
      Root parsed{root, {}};
      if (!Keys(&parsed.keys)) return false;
      roots->push_back(std::move(parsed));
    }
  }

 private:
  static HKEY RootOf(const std::string& name) {
    if (name == "HKCR" || name == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (name == "HKLM" || name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (name == "HKCU" || name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return nullptr;
  }

  // Keys and values up to the closing brace.
  bool Keys(std::vector<std::unique_ptr<Key>>* keys, Key* owner = nullptr) {
    for (;;) {
      std::string token;
      // Running out of text before the closing brace is a syntax error.
      if (!Next(&token)) return false;
      if (token == "}") return true;
      if (token == "val") {
        // A "val" line placed directly in a root block has no key to hold it, so it fails the
        // parse.
        if (owner == nullptr) return false;
        Value value;
        if (!Next(&value.name) || !Expect("=") || !ValueOf(&value)) return false;
        owner->values.push_back(value);
        continue;
      }
      auto key = std::make_unique<Key>();
      // The modifiers may repeat or combine; "NoRemove ForceRemove X" sets both flags on X.
      while (token == "NoRemove" || token == "ForceRemove") {
        (token == "NoRemove" ? key->no_remove : key->force_remove) = true;
        if (!Next(&token)) return false;
      }
      key->name = token;
      std::string next;
      // When the peeked token is neither "=" nor "{", it stays unread for the loop's next round,
      // for example the next key's name or "}". A key name that ends the text is an error.
      if (!Peek(&next)) return false;
      if (next == "=") {
        Next(&next);
        key->has_default = true;
        if (!ValueOf(&key->default_value)) return false;
        if (!Peek(&next)) return false;
      }
      // A key with no block has no children but is still created.
      if (next == "{") {
        Next(&next);
        if (!Keys(&key->keys, key.get())) return false;
      }
      keys->push_back(std::move(key));
    }
  }

  bool ValueOf(Value* value) {
    std::string type;
    std::string data;
    // The data may be a quoted text or a bare word, so both "d 1" and "s word" parse.
    if (!Next(&type) || !Next(&data, true)) return false;
    if (type == "s") {
      value->text = Replace(data);
      return true;
    }
    if (type == "d") {
      value->is_number = true;
      // Base 0 follows the number's prefix: "16", "0x10" and "020" all give 16. Text that is not a
      // number gives 0, not an error.
      value->number = static_cast<DWORD>(std::strtoul(data.c_str(), nullptr, 0));
      return true;
    }
    // Any type other than s or d fails the parse.
    return false;
  }

  std::string Replace(const std::string& text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // With MODULE mapped to C:\q.dll, "%MODULE%,1" becomes "C:\q.dll,1". A '%' with no closing
      // '%', or with a name not in the map, is copied as it is, so "50%" stays "50%".
      if (text[i] == '%') {
        std::size_t end = text.find('%', i + 1);
        if (end != std::string::npos) {
          auto it = replacements_.find(text.substr(i + 1, end - i - 1));
          if (it != replacements_.end()) {
            out += it->second;
            i = end;
            continue;
          }
        }
      }
      out += text[i];
    }
    return out;
  }

  bool Expect(const char* wanted) {
    std::string token;
    return Next(&token) && token == wanted;
  }

  bool Peek(std::string* token) {
    // The position is restored even when Next fails, so a peek never consumes text.
    std::size_t saved = at_;
    bool ok = Next(token);
    at_ = saved;
    return ok;
  }

  // The next token: a brace, "=", a quoted text (quotes taken off) or a
  // word. Comments run from "//" to the line's end.
  bool Next(std::string* token, bool allow_quoted = true) {
    for (;;) {
      while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
      // "//" counts as a comment only where a token would start; inside a word or a quoted text it
      // is kept.
      if (at_ + 1 < text_.size() && text_[at_] == '/' && text_[at_ + 1] == '/') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        continue;
      }
      break;
    }
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    // A brace followed directly by a non-space character starts a braced name, so a block brace
    // must be followed by white space or end the text. A braced name such as "{CLSID}" is one
    // token up to the first '}'.
    if (c == '{' && at_ + 1 < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_ + 1]))) {
      // A name in braces ("{CLSID}"), not a block.
      std::size_t close = text_.find('}', at_);
      if (close == std::string::npos) return false;
      *token = text_.substr(at_, close - at_ + 1);
      at_ = close + 1;
      return true;
    }
    if (c == '{' || c == '}' || c == '=') {
      *token = std::string(1, c);
      ++at_;
      return true;
    }
    if (c == '\'' && allow_quoted) {
      std::string text;
      for (++at_; at_ < text_.size(); ++at_) {
        if (text_[at_] == '\'') {
          // Two quotes in a row inside a quoted text stand for one quote: 'it''s' gives it's.
          if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
            text += '\'';
            ++at_;
            continue;
          }
          ++at_;
          *token = text;
          return true;
        }
        text += text_[at_];
      }
      return false;  // an unclosed text
    }
    std::size_t start = at_;
    // A word ends at white space or at any of = { }, so "Name=s" splits into "Name", "=" and "s".
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) && text_[at_] != '=' &&
           text_[at_] != '{' && text_[at_] != '}') {
      ++at_;
    }
    *token = text_.substr(start, at_ - start);
    return true;
  }

  // Held by reference, not copied, so a Parser must not outlive the script or the replacements it
  // was given.
  const std::string& text_;
  const RegistrarReplacements& replacements_;
  std::size_t at_ = 0;
};

LONG SetValue(HKEY key, const Value& value) {
  std::u16string name = quorvia::Utf8ToUtf16(value.name);
  // A null value name writes the key's default value.
  const char16_t* value_name = value.name.empty() ? nullptr : name.c_str();
  if (value.is_number) {
    return RegSetValueExW(key, value_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                          sizeof value.number);
  }
  std::u16string text = quorvia::Utf8ToUtf16(value.text);
  // The size is in bytes and includes the terminating null: "ab" takes (2 + 1) * 2 = 6 bytes.
  return RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

HRESULT Register(HKEY parent, const Key& key) {
  std::u16string name = quorvia::Utf8ToUtf16(key.name);
  // ForceRemove drops any existing key and everything below it first. The result is ignored, so a
  // missing key is not an error.
  if (key.force_remove) RegDeleteTreeW(parent, name.c_str());
  HKEY handle = nullptr;
  LONG result = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &handle, nullptr);
  if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
  HRESULT hr = S_OK;
  if (key.has_default) {
    result = SetValue(handle, key.default_value);
    if (result != ERROR_SUCCESS) hr = HRESULT_FROM_WIN32(result);
  }
  for (const Value& value : key.values) {
    // After the first failure, the remaining values and children are skipped, but the key is still
    // closed. Whatever was written before the failure stays in the registry.
    if (SUCCEEDED(hr)) {
      result = SetValue(handle, value);
      if (result != ERROR_SUCCESS) hr = HRESULT_FROM_WIN32(result);
    }
  }
  for (const auto& child : key.keys) {
    if (SUCCEEDED(hr)) hr = Register(handle, *child);
  }
  RegCloseKey(handle);
  return hr;
}

void Unregister(HKEY parent, const Key& key) {
  std::u16string name = quorvia::Utf8ToUtf16(key.name);
  // Without NoRemove, the key and its whole subtree are deleted, whatever the script says about
  // its children. Errors are ignored.
  if (!key.no_remove) {
    RegDeleteTreeW(parent, name.c_str());
    return;
  }
  HKEY handle = nullptr;
  // A NoRemove key that cannot be opened is skipped together with its children. Otherwise only the
  // named values listed in the script are deleted; the key's default value and any other values
  // remain.
  if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS) return;
  for (const Value& value : key.values) {
    std::u16string value_name = quorvia::Utf8ToUtf16(value.name);
    RegDeleteValueW(handle, value_name.c_str());
  }
  for (const auto& child : key.keys) Unregister(handle, *child);
  RegCloseKey(handle);
}

}  // namespace

HRESULT RegisterScript(const std::string& script, const RegistrarReplacements& replacements) {
  std::vector<Root> roots;
  if (!Parser(script, replacements).Parse(&roots)) return E_FAIL;
  // Keys are written in script order. The first failing key stops the rest, and keys already
  // written are left in place.
  for (const Root& root : roots) {
    for (const auto& key : root.keys) {
      HRESULT hr = Register(root.handle, *key);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT UnregisterScript(const std::string& script, const RegistrarReplacements& replacements) {
  std::vector<Root> roots;
  if (!Parser(script, replacements).Parse(&roots)) return E_FAIL;
  for (const Root& root : roots) {
    // Removal failures are ignored so the walk continues, which means only a parse error can make
    // unregistering fail.
    for (const auto& key : root.keys) Unregister(root.handle, *key);
  }
  return S_OK;
}
