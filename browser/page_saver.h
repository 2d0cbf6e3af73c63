// Saving the displayed page so that an ordinary browser shows it: the page
// as HTML, and every "res:" resource it refers to (the bubble script, the
// style sheet, the icons) written as a file into a folder beside it, with
// the page's references changed to those files.
#pragma once

#include <string>

#include "platform/html/html_interfaces.h"

// The page's markup as the engine that shows it holds it now.
bool PageMarkup(IHTMLDocument2* document, std::string* markup);

// Writes the page to path and its resources to "<path without extension>_files/".
// False with a message when a file cannot be written; a resource that
// cannot be found keeps its address and is named in the message (the page
// is still saved).
bool SavePage(IHTMLDocument2* document, const std::string& path, std::string* message);
