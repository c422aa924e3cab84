// The icon definition of an item ("guiObject"): the GUI builds the item's inventory icon from it.
// The item keeps it as Parcon text, the keyword's elements written back out, so that copies of
// the item and the GUI read it again without the definition file's tree, which lives only while
// the file is read.
#pragma once

#include <cstddef>
#include <string>

class ParconNode;

// The elements from index `from` on of a list as Parcon text, one blank between them: leaves
// quoted (ParconQuote), named lists as "(name ...)", lists with an unnamed first element as
// "[...]". Reading the text back gives the same tree.
std::string ParconElementsText(const ParconNode& list, std::size_t from);
