// Fetching a page: from the page archive when it holds the address, else
// from a "file:" address, an "http:" address (GET, redirects followed) or a
// "res:" address (a library's embedded resource).
#pragma once

#include <string>

class PageArchive;

struct FetchedPage {
  bool ok = false;
  std::string bytes;
  std::string charset;    // the HTTP charset; empty when unknown
  std::u16string location;  // where the page came from, after redirects
  std::string error;      // why it could not be fetched
};

FetchedPage FetchPage(const std::u16string& address, const PageArchive* archive);
