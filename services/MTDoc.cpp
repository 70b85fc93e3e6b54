/*
 * Holds one user-settings XML document and pushes its contents onto a form. ApplyToForm sets
 * properties of named components, ApplyToGrid sets and reorders dataset fields, and the two
 * default routines write default texts into fields through SetFieldValue. Load must succeed before
 * anything else, because it caches the root and the Components element that every other method
 * reads. Most element texts pass through Converter by way of ToUI before use. Each property is
 * first written by its published kind, and a few names then get extra handling.
 */
#include "services/MTDoc.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/widgets/WwDBComb.h"
#include "services/LibRTTI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <algorithm>
#include <vector>

using namespace kv;

namespace vorx {

KV_IMPLEMENT_CLASS(TMT_Doc);

namespace {

// Already holds an empty Components element, so Load finds it rather than appending one.
AnsiString DefaultDocument() {
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<!--" + KV_T("岚拓ERP用户设置") +
           "-->\r\n<MT_User CompanyID=\"\" ProgID=\"\"><Components/></MT_User>";
}

// The rule for Boolean-like values: "N", "FALSE", "0" (and any part of
// "N||FALSE||0") are 0, everything else, the empty text included, 1.
int EnumerationRule(const AnsiString& value) {
    // The test is a substring search, so "false" upper-cases to "FALSE" and is found, giving 0;
    // "FA" or "|" also give 0; "YES" is not found and gives 1.
    const AnsiString u = UpperCase(value);
    return !u.empty() && AnsiString("N||FALSE||0").find(u) != AnsiString::npos ? 0 : 1;
}

// An enumeration's value for a text: one of its identifiers when it is not the
// Boolean type, else the rule.
std::int64_t EnumerationValue(const TPropInfo* prop, const AnsiString& value) {
    const TTypeInfo* type = prop->PropType;
    if (!SameText(type->Name, "Boolean")) {
        // A negative result means the text is no identifier of the type and falls through to the
        // rule. For a non-Boolean enumeration, "N" then gives ordinal 0 and any other unknown text
        // gives 1.
        const int ident = GetEnumValue(type, Trim(value));
        if (ident >= 0)
            return ident;
    }
    return EnumerationRule(value);
}

// Missing or read-only properties are skipped without error, and so are kinds other than integer,
// character or string, and enumeration.
void SetByKind(TObject* component, const AnsiString& name, const AnsiString& value) {
    const TPropTarget t = FindPropTarget(component, name);
    if (!t || !t.Prop->IsWritable())
        return;
    switch (t.Prop->Kind()) {
    case tkInteger:
        SetOrdProp(t.Instance, t.Prop, StrToInt(value));
        break;
    case tkChar:
    case tkString:
    case tkWString:
        SetStrProp(t.Instance, t.Prop, value);
        break;
    case tkEnumeration:
        SetOrdProp(t.Instance, t.Prop, EnumerationValue(t.Prop, value));
        break;
    default:
        break;
    }
}

// Null when there is no owner, no such component, or the component is no windowed control; the
// Parent cases then leave the parent unchanged.
TWinControl* OwnedWinControl(TComponent* owner, const char* name) {
    return owner ? dynamic_cast<TWinControl*>(owner->FindComponent(name)) : nullptr;
}

} // namespace

TXmlNode FindElementByID(const TXmlNode& parent, const AnsiString& name, const AnsiString& id) {
    // Only direct child elements are searched and the first match wins. An element without an ID
    // attribute never matches, even when id is empty.
    for (const TXmlNode& child : parent.ChildElements())
        if (child.NodeName() == name && child.HasAttribute("ID") && child.Attribute("ID") == id)
            return child;
    return {};
}

TMT_Doc::TMT_Doc() {
    Load(DefaultDocument());
}

TMT_Doc::TMT_Doc(const AnsiString& Text) {
    Load(Text);
}

TMT_Doc::~TMT_Doc() = default;

// root_ and components_ are handles into doc_. When the document has no Components element, an
// empty one is appended, so components_ is set after any successful load.
void TMT_Doc::Load(const AnsiString& Text) {
    if (!doc_.LoadXML(Text))
        throw EXmlError("The user settings do not load: " + doc_.ParseErrorReason());
    root_ = doc_.DocumentElement();
    components_ = root_.ChildElement("Components");
    if (components_.IsNull())
        components_ = root_.AppendElement("Components");
}

AnsiString TMT_Doc::ToUI(const AnsiString& Text) const {
    return Converter ? Converter(Text) : Text;
}

// An ID equal to the form's own Name targets the form itself. Any other ID is looked up among the
// components the form owns, giving null when absent.
TComponent* TMT_Doc::TargetOf(TComponent* Form, const TXmlNode& element) const {
    const AnsiString id = element.Attribute("ID");
    if (id == Form->Name())
        return Form;
    return Form->FindComponent(id);
}

void TMT_Doc::SetComponentProperty(TObject* Component, const AnsiString& Name,
                                   const AnsiString& Value) const {
    SetByKind(Component, Name, Value);
    auto* control = dynamic_cast<TControl*>(Component);
    if (Name == "Parent" && control) {
        TComponent* owner = control->Owner();
        // Header and tail values are matched both as the converted KV_T literal and as the plain
        // English word. An owner without pnlHead or pnlFoot leaves the parent unchanged.
        if (Value == ToUI(KV_T("单头")) || Value == "Header") {
            if (TWinControl* p = OwnedWinControl(owner, "pnlHead"))
                control->SetParent(p);
        } else if (Value == ToUI(KV_T("单尾")) || Value == "Tail") {
            if (TWinControl* p = OwnedWinControl(owner, "pnlFoot"))
                control->SetParent(p);
        } else if (auto* pages = dynamic_cast<TPageControl*>(owner ? owner->FindComponent("pgHead")
                                                                   : nullptr)) {
            // The loop does not stop at a match, so when several sheets match by Name or Caption
            // the control ends on the last one.
            for (int i = 0; i < pages->PageCount(); ++i) {
                TTabSheet* page = pages->Pages(i);
                if (page->Name() == Value || GetStrPropByName(page, "Caption") == Value)
                    control->SetParent(page);
            }
        }
    } else if (Name == "DCVisible") {
        // Tab sheets toggle their tab and other components their Visible property: "N" hides,
        // while "" or "Y" shows.
        if (auto* sheet = dynamic_cast<TTabSheet*>(Component))
            sheet->SetTabVisible(EnumerationRule(Value) != 0);
        else
            SetOrdPropByName(Component, "Visible", EnumerationRule(Value));
    } else if (Name == "DisplayLabel") {
        SetStrPropByName(Component, "Caption", Value);
    } else if (Name == "Items") {
        auto* combo = dynamic_cast<TwwDBComboBox*>(Component);
        // Only combos whose name contains "UDF" take Items. Each CRLF in the stored text becomes a
        // tab before the text is set.
        if (combo && Pos("UDF", combo->Name()) > 0)
            combo->Items()->SetText(ReplaceAll(Value, "\r\n", "\t", false));
    }
}

void TMT_Doc::ApplyToForm(TComponent* Form) {
    if (!Form)
        return;
    // Only Component elements count. Each child element's name is used as the property name, and
    // its converted text as the value.
    for (const TXmlNode& element : components_.ChildElements()) {
        if (element.NodeName() != "Component")
            continue;
        TComponent* target = TargetOf(Form, element);
        if (!target)
            continue;
        for (const TXmlNode& child : element.ChildElements())
            SetComponentProperty(target, child.NodeName(), ToUI(child.Text()));
    }
}

void TMT_Doc::ApplyToGrid(TCustomDBGrid* Grid, const AnsiString& GridName) {
    const TXmlNode gridElement = root_.ChildElement(GridName);
    if (gridElement.IsNull() || !Grid || !Grid->DataSource() || !Grid->DataSource()->DataSet())
        return;
    TDataSet* ds = Grid->DataSource()->DataSet();
    // Each field's settings are looked up by FieldName under the root's child named GridName.
    std::vector<TField*> fields(ds->Fields().begin(), ds->Fields().end());
    std::vector<std::pair<AnsiString, TField*>> indexes;
    for (TField* field : fields) {
        const TXmlNode element = FindElementByID(gridElement, "Field", field->FieldName());
        if (element.IsNull())
            continue;
        for (const TXmlNode& child : element.ChildElements()) {
            const AnsiString value = ToUI(child.Text());
            // Memo fields get no properties set, but an Index child still queues them for
            // reordering.
            if (field->DataType() != ftMemo)
                SetComponentProperty(field, child.NodeName(), value);
            if (child.NodeName() == "Index")
                indexes.emplace_back(value, field);
        }
    }
    // Indexes are applied after all other properties and sorted as text, so "10" comes before "9".
    // stable_sort keeps equal texts in field order. StrToInt then converts each one.
    std::stable_sort(indexes.begin(), indexes.end(), [](const auto& a, const auto& b) {
        return CompareText(a.first, b.first) < 0;
    });
    for (const auto& [value, field] : indexes)
        field->SetIndex(StrToInt(value));
}

void TMT_Doc::SetComboDefaults(TComponent* Owner) {
    if (!Owner)
        return;
    for (const TXmlNode& element : components_.ChildElements()) {
        // Elements are tried whatever their node name. Only visible combos with Left above zero
        // and a bound dataset count.
        auto* combo = dynamic_cast<TwwDBComboBox*>(TargetOf(Owner, element));
        if (!combo || !combo->Visible() || combo->Left() <= 0 || !combo->DataSource() ||
            !combo->DataSource()->DataSet())
            continue;
        TField* field = combo->DataSource()->DataSet()->FindField(combo->DataField());
        for (const TXmlNode& child : element.ChildElements())
            if (UpperCase(child.NodeName()) == "DEFAULTTEXT" && !child.Text().empty() && field)
                SetFieldValue(field, child.Text(), true);
    }
}

void TMT_Doc::SetGridComboDefaults(TCustomDBGrid* Grid) {
    if (!Grid || !Grid->DataSource() || !Grid->DataSource()->DataSet())
        return;
    // Unlike ApplyToGrid, this looks up the grid element by the grid's own Name.
    const TXmlNode gridElement = root_.ChildElement(Grid->Name());
    TDataSet* ds = Grid->DataSource()->DataSet();
    for (const TXmlNode& element : gridElement.ChildElements()) {
        const AnsiString id = element.Attribute("ID");
        const AnsiString text = element.ChildElement("DefaultText").Text();
        // Only Field elements whose ID contains "UDF", whose ControlType is "Combo" in any case,
        // and whose DefaultText is not blank are written.
        if (element.NodeName() != "Field" || Pos("UDF", id) == 0 ||
            !SameText(element.ChildElement("ControlType").Text(), "Combo") || Trim(text).empty())
            continue;
        if (TField* field = ds->FindField(id); field && field->Visible())
            SetFieldValue(field, text, true);
    }
}

void TMT_Doc::GetComponentValue(const AnsiString& ComponentID, const AnsiString& Key,
                                AnsiString& Value) const {
    const TXmlNode child = FindElementByID(components_, "Component", ComponentID).ChildElement(Key);
    // MissingXmlValue holds two NUL characters, so callers can tell a null child from an element
    // with empty text.
    Value = child.IsNull() ? MissingXmlValue : child.Text();
}

void TMT_Doc::GetFieldValue(const AnsiString& GridName, const AnsiString& FieldID,
                            const AnsiString& Key, AnsiString& Value) const {
    // The same lookup as GetComponentValue, but among the Field elements under the root's child
    // named GridName.
    const TXmlNode child =
        FindElementByID(root_.ChildElement(GridName), "Field", FieldID).ChildElement(Key);
    Value = child.IsNull() ? MissingXmlValue : child.Text();
}

void TMT_Doc::SelectFieldNames(const AnsiString& XPath, AnsiString& List) const {
    for (const TXmlNode& node : root_.SelectNodes(XPath)) {
        const AnsiString id = node.Attribute("ID");
        // IDs of five characters or fewer are taken whole. List keeps its earlier content, and a
        // comma is inserted only when List is non-empty. For example, IDs "TJ019" and "MT_TJ020"
        // add "TJ019,TJ020".
        const AnsiString tail = id.size() > 5 ? id.substr(id.size() - 5) : id;
        List += (List.empty() ? "" : ",") + tail;
    }
}

} // namespace vorx
