#pragma once
// The user-settings document of a program (root MT_User): customised controls of
// the form (any published property, parent, visibility, captions, combo items and
// defaults, required fields) and customised columns of its grids. The document
// form reads it from the server once and applies it to the form, its grids and
// new records.
//
//   <MT_User CompanyID="..." ProgID="...">
//     <Components>
//       <Component ID="edTI012"><Hint>...</Hint><DCVisible>N</DCVisible></Component>
//     </Components>
//     <gdBody1><Field ID="TJ019"><DisplayWidth>30</DisplayWidth></Field></gdBody1>
//   </MT_User>
#include "platform/classes/Classes.h"
#include "platform/rtl/XmlDom.h"
#include "platform/vcl/DBGrids.h"

#include <functional>

namespace vorx {

// What a lookup gives for a missing element: two NUL characters.
inline const kv::AnsiString MissingXmlValue(2, '\0');

class TMT_Doc : public kv::TObject {
    KV_CLASS(TMT_Doc, TObject)
public:
    // The default document: an MT_User with empty attributes and an empty
    // Components element.
    TMT_Doc();
    // The document of Text; EXmlError when it does not parse (the caller then
    // takes the default document).
    explicit TMT_Doc(const kv::AnsiString& Text);
    ~TMT_Doc() override;

    // The owning form's conversion of texts for the screen; unset: unchanged.
    std::function<kv::AnsiString(const kv::AnsiString&)> Converter;

    kv::TXmlDocument& Document() { return doc_; }
    kv::TXmlNode Root() const { return root_; }
    kv::TXmlNode Components() const { return components_; }

    // Every Component element applied to the form or its component of that ID.
    void ApplyToForm(kv::TComponent* Form);
    // The grid's Field elements applied to the fields of the grid's dataset.
    void ApplyToGrid(kv::TCustomDBGrid* Grid, const kv::AnsiString& GridName);
    // DEFAULTTEXT of the grid-pack combos of Owner written into their fields.
    void SetComboDefaults(kv::TComponent* Owner);
    // DefaultText of the combo user-field columns written into the grid's dataset.
    void SetGridComboDefaults(kv::TCustomDBGrid* Grid);
    // The text of child Key of the Component (Field of grid GridName) whose ID is
    // given; MissingXmlValue when absent.
    void GetComponentValue(const kv::AnsiString& ComponentID, const kv::AnsiString& Key,
                           kv::AnsiString& Value) const;
    void GetFieldValue(const kv::AnsiString& GridName, const kv::AnsiString& FieldID,
                       const kv::AnsiString& Key, kv::AnsiString& Value) const;
    // Appends the last five characters of the ID of every element XPath selects
    // from the root to List, separated by ",".
    void SelectFieldNames(const kv::AnsiString& XPath, kv::AnsiString& List) const;

private:
    void Load(const kv::AnsiString& Text);
    kv::AnsiString ToUI(const kv::AnsiString& Text) const;
    kv::TComponent* TargetOf(kv::TComponent* Form, const kv::TXmlNode& element) const;
    void SetComponentProperty(TObject* Component, const kv::AnsiString& Name,
                              const kv::AnsiString& Value) const;

    kv::TXmlDocument doc_;
    kv::TXmlNode root_;
    kv::TXmlNode components_;
};

// The child element of `parent` named `name` whose ID attribute equals `id`
// (compared as text, quotes and all); null when none.
kv::TXmlNode FindElementByID(const kv::TXmlNode& parent, const kv::AnsiString& name,
                             const kv::AnsiString& id);

} // namespace vorx
