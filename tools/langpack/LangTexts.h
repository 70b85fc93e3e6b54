#pragma once
// The translatable texts of form descriptions and the language packages made of them.
//
// A text is a string property, a line of a string-list property or the Text of a
// collection item whose value holds a character beyond ASCII (the program's own texts
// are Chinese; names, numbers, "F2" or "-" are not translated). Font names are no texts,
// nor the status bar's panels, which the program writes itself.
// Each text is named as a package names it: the component (the description's root: the
// form or data module itself) and the property path ("Caption", "Items_3",
// "Panels.Items_0.Text").
#include "platform/classes/FormDescription.h"

#include <map>
#include <string>
#include <vector>

namespace kvlang {

struct Text {
    std::string component; // '' for the description's root
    std::string path;
    std::string value; // UTF-8

    friend bool operator==(const Text&, const Text&) = default;
};

// The texts of a description, in the order of the text.
std::vector<Text> DescriptionTexts(const kv::FormNode& Root);

// One message the code looks up: its identifier and default text (UTF-8).
struct Message {
    std::string id;
    std::string value;
};

// A package: the class, the settings of its description and its messages.
struct Package {
    std::string className;
    std::vector<Text> texts;
    std::vector<Message> messages;
};

// The package as UTF-8 XML: the root element named after the class carries the
// root's settings, one element per component, one element with Msg per message.
std::string PackageXml(const Package& P);

} // namespace kvlang
