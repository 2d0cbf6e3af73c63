#include "browser/page_saver.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

#include "browser/chromium/chromium_document.h"
#include "platform/html/html_document.h"
#include "platform/module/module.h"
#include "platform/text/convert.h"

namespace {

namespace fs = std::filesystem;

bool EndsAddress(char c) {
  return c == '"' || c == '\'' || c == ')' || c == '>' || c == '<' || c == ' ' || c == '\t' || c == '\n' ||
         c == '\r' || c == '\\';
}

// A file name for a resource address: its last part, with characters a
// file name should not carry replaced.
std::string FileNameFor(const std::string& address, int index) {
  std::string name = address.substr(address.find_last_of('/') + 1);
  name = name.substr(0, name.find_first_of("?#"));
  for (char& c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "resource";
  return std::to_string(index) + "-" + name;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Replaces every "res:" address in text by prefix + the file it was saved
// as, saving resources not seen yet. Addresses that cannot be loaded stay.
class ResourceWriter {
 public:
  ResourceWriter(fs::path folder, std::string* message) : folder_(std::move(folder)), message_(message) {}

  std::string Rewrite(const std::string& text, const std::string& prefix, int depth) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
      std::size_t found = text.find("res://", at);
      if (found == std::string::npos) break;
      std::size_t end = found;
      while (end < text.size() && !EndsAddress(text[end])) ++end;
      out.append(text, at, found - at);
      std::string address = text.substr(found, end - found);
      std::string file = Save(address, depth);
      out += file.empty() ? address : prefix + file;
      at = end;
    }
    out.append(text, at, std::string::npos);
    return out;
  }

  bool ok() const { return ok_; }

 private:
  std::string Save(const std::string& address, int depth) {
    auto it = saved_.find(address);
    // Memo hits include failures, stored as empty names, so a missing resource is reported once
    // and is left as its address.
    if (it != saved_.end()) return it->second;
    std::string bytes;
    if (!quorvia::LoadResAddress(quorvia::Utf8ToUtf16(address), bytes)) {
      *message_ += "not found: " + address + "\n";
      saved_[address] = "";
      return "";
    }
    // The number counts every address seen so far, failed ones included.
    std::string name = FileNameFor(address, static_cast<int>(saved_.size()) + 1);
    // The name is recorded before the recursion below, so a resource that refers back to itself
    // gets this name instead of looping.
    saved_[address] = name;
    // Style sheets and scripts may refer to further resources, beside them.
    if (depth < 2 && (name.ends_with(".css") || name.ends_with(".js") || name.ends_with(".htm") ||
                      name.ends_with(".html"))) {
      // Nested files sit in the same folder, hence the empty prefix. Depth 0 is the page, so
      // resources reached at depth 2 are saved without rewriting.
      bytes = Rewrite(bytes, "", depth + 1);
    }
    std::error_code ec;
    // Errors are ignored here, because a folder that cannot be made shows up as the write failure
    // below. No folder is made when no resource is saved.
    fs::create_directories(folder_, ec);
    if (!WriteFile(folder_ / name, bytes)) {
      *message_ += "cannot write " + (folder_ / name).string() + "\n";
      ok_ = false;
    }
    return name;
  }

  fs::path folder_;
  std::string* message_;
  std::map<std::string, std::string> saved_;
  bool ok_ = true;
};

}  // namespace

bool PageMarkup(IHTMLDocument2* document, std::string* markup) {
  if (document == nullptr) return false;
  if (SUCCEEDED(quorvia::SerializeHtmlDocument(document, markup))) return true;
  // Another engine's document: its doctype and root element as it holds them.
  if (auto* chromium = quorvia::chromium::ChromiumDocumentOf(document)) {
    return quorvia::chromium::ChromiumDocumentMarkup(chromium, markup);
  }
  return false;
}

bool SavePage(IHTMLDocument2* document, const std::string& path, std::string* message) {
  std::string markup;
  if (!PageMarkup(document, &markup)) {
    *message = "no page to save";
    return false;
  }
  fs::path target(path);
  // For example, "out/page.html" gives the folder "out/page_files" and references of the form
  // "page_files/<name>", relative to the page.
  std::string folder_name = target.stem().string() + "_files";
  ResourceWriter writer(target.parent_path() / folder_name, message);
  std::string page = writer.Rewrite(markup, folder_name + "/", 0);
  if (!WriteFile(target, page)) {
    *message += "cannot write " + path + "\n";
    return false;
  }
  // Missing resources leave ok true; only a failure to write a file makes this false.
  return writer.ok();
}
