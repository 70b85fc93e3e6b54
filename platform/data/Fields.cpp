/*
 * Implements typed field objects that read a record value from their dataset as a Variant and
 * write values back through that dataset after converting and checking them. Reads go through
 * GetData, and each typed getter maps null to a zero value of its type. Writes go SetValue →
 * ConvertValue → SetData, where subclasses override ConvertValue, AsString, SetAsString and
 * GetText to parse, range-check, cut or pad per type. TFields keeps a dataset's ordered field list
 * with case-insensitive lookup, and TFieldDef/TFieldDefs describe fields and build them through
 * CreateField. Name, kind and size can only change while the dataset is closed, and the file ends
 * by registering each class's published properties.
 */
#include "platform/data/Fields.h"

#include "platform/data/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace kv {

// Builds the type description once, on the first call, as a function-local static and returns the
// same pointer every time; the pointer parameter only selects this overload.
const TTypeInfo* TypeInfoFor(TFieldType*) {
    static const TTypeInfo info = MakeEnumTypeInfo(
        "TFieldType",
        "ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, "
        "ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, "
        "ftAutoInc, ftBlob, ftMemo, ftFixedChar, ftWideString, ftLargeint, ftDataSet");
    return &info;
}

// Never returns. When a named component is given, its name and ": " prefix the message; for
// example, a dataset named Orders turns "Field 'X' not found" into "Orders: Field 'X' not found".
void DatabaseError(const AnsiString& message, const TComponent* component) {
    if (component && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

namespace {

// Cuts `s` to at most `size` bytes without splitting a double-byte character.
AnsiString CutToBytes(AnsiString s, int size) {
    // A size of zero or less means no limit, and a text already within the limit is returned
    // untouched.
    if (size <= 0 || static_cast<int>(s.size()) <= size)
        return s;
    std::size_t n = static_cast<std::size_t>(size);
    std::size_t i = 0;
    // Walks the string one character at a time: a lead byte that has a following byte counts as
    // two bytes, and every other byte counts as one.
    while (i < n) {
        if (IsLeadByteAt(s, i) && i + 1 < s.size()) {
            // A double-byte character that would end past the limit is dropped whole; for example,
            // "aa" plus one double-byte character cut to 3 stops at i = 2 and keeps "aa", 2 bytes.
            if (i + 2 > n)
                break;
            i += 2;
        } else {
            ++i;
        }
    }
    s.resize(i);
    return s;
}

// Only string and OLE string variants count as text; the numeric conversions below parse these and
// convert every other variant directly.
bool IsText(const Variant& v) {
    return VarType(v) == varString || VarType(v) == varOleStr;
}

} // namespace

// ---- TField ---------------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Unlinks the field from its dataset so the dataset's field list keeps no pointer to a destroyed
// field.
TField::~TField() {
    if (dataSet_)
        dataSet_->DetachField(this);
}

// The base notification runs first; then a removed dataset or lookup dataset is forgotten, so the
// field never calls into a destroyed object.
void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == dataSet_)
        dataSet_ = nullptr;
    if (AComponent == lookupDataSet_)
        lookupDataSet_ = nullptr;
}

// Setting the same dataset does nothing. Otherwise the old dataset must be inactive and loses the
// field and its free notification, then the new one must be inactive and gains both, and only then
// is dataSet_ updated.
void TField::SetDataSet(TDataSet* value) {
    if (value == dataSet_)
        return;
    if (dataSet_) {
        dataSet_->CheckInactiveForFields();
        dataSet_->DetachField(this);
        dataSet_->RemoveFreeNotification(this);
    }
    if (value) {
        value->CheckInactiveForFields();
        value->AttachField(this);
        value->FreeNotification(this);
    }
    dataSet_ = value;
}

// Name, kind and size shape the record layout, so each of these setters raises while the owning
// dataset is open; a field with no dataset always accepts the change.
void TField::SetFieldName(const AnsiString& value) {
    if (dataSet_ && dataSet_->Active())
        DatabaseError("Cannot perform this operation on an open dataset", dataSet_);
    fieldName_ = value;
}

void TField::SetFieldKind(TFieldKind value) {
    if (dataSet_ && dataSet_->Active())
        DatabaseError("Cannot perform this operation on an open dataset", dataSet_);
    fieldKind_ = value;
}

void TField::SetSize(int value) {
    if (dataSet_ && dataSet_->Active())
        DatabaseError("Cannot perform this operation on an open dataset", dataSet_);
    size_ = value;
}

int TField::DataSize() const {
    return 0;
}

// An explicit positive width wins; otherwise a default by type: text uses its size (20 when the
// size is 0 or less), booleans 5, dates and times 10, date-times 18, anything else 10.
int TField::DisplayWidth() const {
    if (displayWidth_ > 0)
        return displayWidth_;
    switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return size_ > 0 ? size_ : 20;
    case ftBoolean:
        return 5;
    case ftDate:
    case ftTime:
        return 10;
    case ftDateTime:
        return 18;
    default:
        return 10;
    }
}

// Position in the dataset's field list, or -1 when the field has no dataset or is not in the list.
int TField::Index() const {
    return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1;
}

// Moves the field within its dataset's list and reports a layout change; without a dataset the
// call does nothing.
void TField::SetIndex(int value) {
    if (dataSet_) {
        dataSet_->Fields().SetFieldIndex(this, value);
        dataSet_->FieldPropertyChanged(this, true);
    }
}

// Moves free-notification registration from the old lookup dataset to the new one, so Notification
// can clear the pointer if that dataset is destroyed.
void TField::SetLookupDataSet(TDataSet* value) {
    if (lookupDataSet_)
        lookupDataSet_->RemoveFreeNotification(this);
    lookupDataSet_ = value;
    if (value)
        value->FreeNotification(this);
}

// Only an open dataset is told; layoutAffected is passed through unchanged.
void TField::PropertyChanged(bool layoutAffected) {
    if (dataSet_ && dataSet_->Active())
        dataSet_->FieldPropertyChanged(this, layoutAffected);
}

// The dataset holds the record buffers, so every read and write goes through it; a field with no
// dataset raises instead.
Variant TField::GetData() const {
    if (!dataSet_)
        DatabaseError("Field '" + DisplayName() + "' has no dataset");
    return dataSet_->GetFieldValue(*this);
}

void TField::SetData(const Variant& value) {
    if (!dataSet_)
        DatabaseError("Field '" + DisplayName() + "' has no dataset");
    dataSet_->SetFieldValue(*this, value);
}

// Moves the value into the dataset, so a large string is not copied again.
void TField::SetData(Variant&& value) {
    if (!dataSet_)
        DatabaseError("Field '" + DisplayName() + "' has no dataset");
    dataSet_->SetFieldValue(*this, std::move(value));
}

// Both Empty and Null count as null.
bool TField::IsNull() const {
    return VarIsEmptyOrNull(GetData());
}

// An Empty variant is reported as Null, so callers see one kind of null.
Variant TField::Value() const {
    const Variant& v = GetData();
    return VarIsEmpty(v) ? Null() : v;
}

// Null or Empty input is stored as Null without conversion; anything else passes through
// ConvertValue, which may parse, range-check, cut or pad, and may throw before anything is stored.
void TField::SetValue(const Variant& value) {
    SetData(VarIsEmptyOrNull(value) ? Null() : ConvertValue(value));
}

// The base field stores values unchanged; subclasses override this hook.
Variant TField::ConvertValue(const Variant& value) const {
    return value;
}

// Produces messages such as "'abc' is not a valid integer value for field 'Qty'".
void TField::ConvertError(const AnsiString& text, const char* kind) const {
    throw EConvertError("'" + text + "' is not a valid " + kind + " value for field '" +
                        DisplayName() + "'");
}

void TField::AccessError(const char* typeName) const {
    DatabaseError("Field '" + DisplayName() + "' cannot be accessed as type " + typeName);
}

// For example, 150 with a range of 0 to 100 reads "150 is not a valid value for field 'Qty'. The
// allowed range is 0 to 100".
void TField::RangeError(double value, double minValue, double maxValue) const {
    DatabaseError(FloatToStr(value) + " is not a valid value for field '" + DisplayName() +
                  "'. The allowed range is " + FloatToStr(minValue) + " to " +
                  FloatToStr(maxValue));
}

// The typed getters below turn null into 0, 0.0, false, an empty Currency or date 0 instead of
// raising. The setters wrap their argument in a Variant and route it through SetValue, so each
// subclass's ConvertValue applies.
AnsiString TField::AsString() const {
    return VarToStr(GetData());
}
void TField::SetAsString(const AnsiString& value) {
    SetValue(Variant(value));
}
int TField::AsInteger() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0 : VarToInt(v);
}
void TField::SetAsInteger(int value) {
    SetValue(Variant(value));
}
std::int64_t TField::AsLargeInt() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0 : VarToInt64(v);
}
void TField::SetAsLargeInt(std::int64_t value) {
    SetValue(Variant(value));
}
double TField::AsFloat() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0.0 : VarToDouble(v);
}
void TField::SetAsFloat(double value) {
    SetValue(Variant(value));
}
Currency TField::AsCurrency() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? Currency{} : VarToCurrency(v);
}
void TField::SetAsCurrency(Currency value) {
    SetValue(Variant(value));
}
bool TField::AsBoolean() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? false : VarToBool(v);
}
void TField::SetAsBoolean(bool value) {
    SetValue(Variant(value));
}
TDateTime TField::AsDateTime() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0.0 : VarToDateTime(v);
}
void TField::SetAsDateTime(TDateTime value) {
    SetValue(VarFromDateTime(value));
}
WideString TField::AsWideString() const {
    return VarToWideStr(GetData());
}
void TField::SetAsWideString(const WideString& value) {
    SetValue(Variant(value));
}

// The flag separates display text from edit text; the base ignores it and returns AsString.
AnsiString TField::GetText(bool) const {
    return AsString();
}

void TField::SetTextValue(const AnsiString& value) {
    SetAsString(value);
}

// When OnGetText is set, it replaces GetText: the handler receives the raw AsString and may
// rewrite it. The display flag is false here and true in DisplayText.
AnsiString TField::Text() const {
    AnsiString text;
    if (OnGetText) {
        text = AsString();
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return GetText(false);
}

AnsiString TField::DisplayText() const {
    AnsiString text;
    if (OnGetText) {
        text = AsString();
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    return GetText(true);
}

// When OnSetText is set, it takes over parsing entirely and SetTextValue is not called.
void TField::SetText(const AnsiString& value) {
    if (OnSetText)
        OnSetText(this, value);
    else
        SetTextValue(value);
}

// A read-only or detached field cannot change. Data and internal-calc fields also follow the
// dataset's own answer, aggregate fields never change, and every other kind counts as modifiable
// without asking the dataset.
bool TField::CanModify() const {
    if (readOnly_ || !dataSet_)
        return false;
    if (fieldKind_ == fkData || fieldKind_ == fkInternalCalc)
        return dataSet_->CanModify();
    return fieldKind_ != fkAggregate;
}

// Only an open dataset broadcasts the focus request to its controls.
void TField::FocusControl() {
    if (dataSet_ && dataSet_->Active())
        dataSet_->DataEvent(deFocusControl, this);
}

void TField::Validate() {
    CallEvent(OnValidate, this);
}

void TField::Change() {
    CallEvent(OnChange, this);
}

// ---- TStringField ---------------------------------------------------------------

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    // String fields start as ftString with a limit of 20 bytes.
    SetDataType(ftString);
    SetSize(20);
}

// When the variant already holds a string, that string is returned directly and VarToStr is
// skipped.
AnsiString TStringField::AsString() const {
    const Variant& v = GetData();
    if (VarType(v) == varString)
        return detail::VariantAccess::Str(v);
    return VarToStr(v);
}

namespace {
// A text that fits the field (and needs no padding) is stored as it is.
bool StoredAsItIs(const TStringField& field, const AnsiString& text) {
    // A fixed-char field always needs padding, so it never qualifies; a size of zero or less means
    // any length fits.
    return !field.FixedChar() &&
           (field.Size() <= 0 || static_cast<int>(text.size()) <= field.Size());
}
} // namespace

void TStringField::SetAsString(const AnsiString& value) {
    // Such a text goes to the record in one copy (ConvertValue would copy it again),
    // unless a derived field converts texts its own way.
    if (typeid(*this) == typeid(TStringField) && StoredAsItIs(*this, value))
        SetData(Variant(value));
    else
        SetValue(Variant(value));
}

// Blank text reads as 0. Other text must parse as an int, or EConvertError is raised with a
// message that, unlike ConvertError's, names no field.
int TStringField::AsInteger() const {
    AnsiString s = Trim(AsString());
    int v = 0;
    if (s.empty())
        return 0;
    if (!TryStrToInt(s, v))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

// Blank text reads as 0.0; text that does not parse raises through StrToFloat.
double TStringField::AsFloat() const {
    AnsiString s = Trim(AsString());
    return s.empty() ? 0.0 : StrToFloat(s);
}

// Only the first character decides: text starting with T or Y in either case is true, so "yes" and
// "True" are true while "no" and "1" are false.
bool TStringField::AsBoolean() const {
    AnsiString s = Trim(AsString());
    if (s.empty())
        return false;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return c == 'T' || c == 'Y';
}

TDateTime TStringField::AsDateTime() const {
    return IsNull() ? 0.0 : VarToDateTime(GetData());
}

Variant TStringField::ConvertValue(const Variant& value) const {
    // A text that fits (and needs no padding) is stored as it is.
    if (VarType(value) == varString) {
        const AnsiString& text = detail::VariantAccess::Str(value);
        if (StoredAsItIs(*this, text))
            return Variant(text);
    }
    // Other input is turned into text, cut to Size bytes without splitting a double-byte
    // character, and padded with spaces when FixedChar is set; for example, with Size 5 and
    // FixedChar, "ab" becomes "ab   " and "abcdefg" becomes "abcde".
    AnsiString s = VarToStr(value);
    s = CutToBytes(std::move(s), Size());
    if (FixedChar() && static_cast<int>(s.size()) < Size())
        s.append(static_cast<std::size_t>(Size()) - s.size(), ' ');
    return Variant(std::move(s));
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) {
    // Keeps the inherited default size of 20.
    SetDataType(ftWideString);
}

AnsiString TWideStringField::AsString() const {
    return VarToStr(GetData());
}

void TWideStringField::SetAsString(const AnsiString& value) {
    // Converts from multibyte text with code page 0 before storing, so ConvertValue receives a
    // wide string.
    SetValue(Variant(MultiByteToWideChar(0, value)));
}

// The cut counts wide characters rather than bytes, and no padding is added even when FixedChar is
// set.
Variant TWideStringField::ConvertValue(const Variant& value) const {
    WideString w = VarToWideStr(value);
    if (Size() > 0 && static_cast<int>(w.size()) > Size())
        w.resize(static_cast<std::size_t>(Size()));
    return Variant(std::move(w));
}

// ---- Numbers --------------------------------------------------------------------

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) {
    SetAlignment(taRightJustify);
}

// Strips every comma before parsing, so " 1,234 " becomes "1234"; a comma anywhere is dropped, so
// "1,2" becomes "12".
void TNumericField::SetTextValue(const AnsiString& value) {
    AnsiString s;
    s.reserve(value.size());
    for (char c : value)
        if (c != ',')
            s += c;
    SetAsString(Trim(s));
}

// Edit text uses EditFormat when it is set and DisplayFormat otherwise; display text always uses
// DisplayFormat. With no format at all, FloatToStr is used.
AnsiString TNumericField::FormatNumber(bool displayText, double value) const {
    const AnsiString& fmt = displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
    return fmt.empty() ? FloatToStr(value) : FormatFloat(fmt, value);
}

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftInteger);
}

// The default range is the 32-bit signed range, from -2147483648 to 2147483647.
std::int64_t TIntegerField::LowLimit() const {
    return std::numeric_limits<std::int32_t>::min();
}
std::int64_t TIntegerField::HighLimit() const {
    return std::numeric_limits<std::int32_t>::max();
}

AnsiString TIntegerField::AsString() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? AnsiString() : IntToStr(VarToInt64(v));
}

// Blank text clears the field to null. The text is parsed as 64 bits so that an out-of-range
// number reaches ConvertValue's range check and raises a RangeError rather than a parse error.
void TIntegerField::SetAsString(const AnsiString& value) {
    AnsiString s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v))
        ConvertError(value, "integer");
    SetValue(Variant(v));
}

// Reads 64 bits and narrows the result to int.
int TIntegerField::AsInteger() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0 : static_cast<int>(VarToInt64(v));
}

double TIntegerField::AsFloat() const {
    return AsInteger();
}

// Text is trimmed and parsed as 64 bits, and other variants are converted. When MinValue or
// MaxValue is nonzero, the pair replaces the type limits; for example, MinValue 0 and MaxValue 100
// reject 150.
Variant TIntegerField::ConvertValue(const Variant& value) const {
    std::int64_t v = 0;
    if (IsText(value)) {
        AnsiString s = Trim(VarToStr(value));
        if (!TryStrToInt64(s, v))
            ConvertError(VarToStr(value), "integer");
    } else {
        v = VarToInt64(value);
    }
    std::int64_t lo = LowLimit(), hi = HighLimit();
    if (minValue_ != 0 || maxValue_ != 0) {
        lo = minValue_;
        hi = maxValue_;
    }
    if (v < lo || v > hi)
        RangeError(static_cast<double>(v), static_cast<double>(lo), static_cast<double>(hi));
    return MakeValue(v);
}

// Null gives empty text. Otherwise the format is chosen as in FormatNumber, and with no format the
// plain AsString is shown.
AnsiString TIntegerField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    const AnsiString& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    return fmt.empty() ? AsString() : FormatFloat(fmt, AsInteger());
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftSmallint);
}
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftWord);
}
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftAutoInc);
}

// Unlike TIntegerField, this field has no range check.
TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftLargeint);
}

AnsiString TLargeintField::AsString() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? AnsiString() : IntToStr(VarToInt64(v));
}

// Blank text clears the field; other text is stored raw and parsed by ConvertValue.
void TLargeintField::SetAsString(const AnsiString& value) {
    if (Trim(value).empty())
        Clear();
    else
        SetValue(Variant(value));
}

std::int64_t TLargeintField::AsLargeInt() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0 : VarToInt64(v);
}

// Text is trimmed and parsed as 64 bits, and other variants are converted; no range is applied.
Variant TLargeintField::ConvertValue(const Variant& value) const {
    std::int64_t v = 0;
    if (IsText(value)) {
        if (!TryStrToInt64(Trim(VarToStr(value)), v))
            ConvertError(VarToStr(value), "integer");
    } else {
        v = VarToInt64(value);
    }
    return Variant(v);
}

AnsiString TLargeintField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    const AnsiString& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    // The value is passed to FormatFloat as a double.
    return fmt.empty() ? AsString() : FormatFloat(fmt, static_cast<double>(AsLargeInt()));
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFloat);
}

AnsiString TFloatField::AsString() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? AnsiString() : FloatToStr(VarToDouble(v));
}

// Blank text clears the field; text that does not parse raises a "floating point" ConvertError.
void TFloatField::SetAsString(const AnsiString& value) {
    AnsiString s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    double d = 0;
    if (!TryStrToFloat(s, d))
        ConvertError(value, "floating point");
    SetValue(Variant(d));
}

double TFloatField::AsFloat() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0.0 : VarToDouble(v);
}

// The range applies only when MinValue or MaxValue is nonzero; for example, MinValue 0 and
// MaxValue 1 reject 1.5.
Variant TFloatField::ConvertValue(const Variant& value) const {
    double d = 0;
    if (IsText(value)) {
        if (!TryStrToFloat(Trim(VarToStr(value)), d))
            ConvertError(VarToStr(value), "floating point");
    } else {
        d = VarToDouble(value);
    }
    if ((minValue_ != 0 || maxValue_ != 0) && (d < minValue_ || d > maxValue_))
        RangeError(d, minValue_, maxValue_);
    return Variant(d);
}

// A currency field with no DisplayFormat shows two decimals with grouping whenever DisplayFormat
// would be chosen, that is for display text or when EditFormat is empty. Editing with EditFormat
// set goes through FormatNumber instead.
AnsiString TFloatField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    double d = AsFloat();
    if (currency_ && DisplayFormat().empty() && (displayText || EditFormat().empty()))
        return FormatFloat("#,##0.00", d);
    return FormatNumber(displayText, d);
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftCurrency);
    // Turns on the currency flag, so GetText uses the money format by default.
    SetCurrency(true);
}

Variant TCurrencyField::ConvertValue(const Variant& value) const {
    // Parses and range-checks the value as a float first, then converts the result to Currency.
    return Variant(VarToCurrency(TFloatField::ConvertValue(value)));
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftBCD);
    // BCD fields start with a size of 4.
    SetSize(4);
}

AnsiString TBCDField::AsString() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? AnsiString() : VarToStr(v);
}

void TBCDField::SetAsString(const AnsiString& value) {
    AnsiString s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    double d = 0;
    if (!TryStrToFloat(s, d))
        ConvertError(value, "BCD");
    SetValue(Variant(d));
}

double TBCDField::AsFloat() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0.0 : VarToDouble(v);
}

Currency TBCDField::AsCurrency() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? Currency{} : VarToCurrency(v);
}

// Text is parsed as a float and then converted to Currency; other variants convert directly. No
// range check is applied.
Variant TBCDField::ConvertValue(const Variant& value) const {
    if (IsText(value)) {
        double d = 0;
        if (!TryStrToFloat(Trim(VarToStr(value)), d))
            ConvertError(VarToStr(value), "BCD");
        return Variant(VarToCurrency(Variant(d)));
    }
    return Variant(VarToCurrency(value));
}

AnsiString TBCDField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    return FormatNumber(displayText, AsFloat());
}

// ---- Booleans, dates ------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBoolean);
}

// Expects "true;false" with both parts non-empty, split at the first semicolon: "Yes;No" gives
// "Yes" and "No", while "a;b;c" gives "a" and "b;c". Bad input raises before any field changes.
void TBooleanField::SetDisplayValues(const AnsiString& value) {
    std::size_t p = value.find(';');
    if (p == AnsiString::npos || p == 0 || p + 1 == value.size())
        DatabaseError("'" + value + "' is not a valid boolean value");
    displayValues_ = value;
    trueText_ = value.substr(0, p);
    falseText_ = value.substr(p + 1);
    PropertyChanged(false);
}

AnsiString TBooleanField::AsString() const {
    const Variant& v = GetData();
    if (VarIsEmptyOrNull(v))
        return {};
    // A stored value shows as the configured true or false text.
    return VarToBool(v) ? trueText_ : falseText_;
}

// The blank check must come first, because an empty text would match as a prefix of both words.
// After that, the full word or any prefix matches case-insensitively, with true tried first; with
// "Yes;No", "y" gives true and "N" gives false.
void TBooleanField::SetAsString(const AnsiString& value) {
    AnsiString s = Trim(value);
    if (s.empty())
        Clear();
    else if (SameText(s, trueText_) || SameText(s, trueText_.substr(0, s.size())))
        SetValue(Variant(true));
    else if (SameText(s, falseText_) || SameText(s, falseText_.substr(0, s.size())))
        SetValue(Variant(false));
    else
        ConvertError(value, "boolean");
}

bool TBooleanField::AsBoolean() const {
    const Variant& v = GetData();
    return !VarIsEmptyOrNull(v) && VarToBool(v);
}

// Only exact texts match here, with no prefixes; any other text falls through to VarToBool.
Variant TBooleanField::ConvertValue(const Variant& value) const {
    if (IsText(value)) {
        AnsiString s = Trim(VarToStr(value));
        if (SameText(s, trueText_))
            return Variant(true);
        if (SameText(s, falseText_))
            return Variant(false);
    }
    return Variant(VarToBool(value));
}

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftDateTime);
}

AnsiString TDateTimeField::AsString() const {
    // The string form is the edit text, so DisplayFormat never affects it.
    return GetText(false);
}

void TDateTimeField::SetAsString(const AnsiString& value) {
    // Blank text clears the field; other text is stored raw and parsed by ConvertValue.
    if (Trim(value).empty())
        Clear();
    else
        SetValue(Variant(value));
}

TDateTime TDateTimeField::AsDateTime() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? 0.0 : VarToDateTime(v);
}

double TDateTimeField::AsFloat() const {
    // Returns the date-time as its serial number.
    return AsDateTime();
}

// Any conversion failure is turned into a ConvertError that names the field. Normalize then lets
// the date and time subclasses keep only their part before storing.
Variant TDateTimeField::ConvertValue(const Variant& value) const {
    TDateTime d = 0;
    try {
        d = VarToDateTime(value);
    } catch (const Exception&) {
        ConvertError(VarToStr(value), "date and time");
    }
    return VarFromDateTime(Normalize(d));
}

AnsiString TDateTimeField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    TDateTime d = AsDateTime();
    // DisplayFormat applies only to display text; edit text always uses DateTimeToStr.
    if (displayText && !displayFormat_.empty())
        return FormatDateTime(displayFormat_, d);
    return DateTimeToStr(d);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftDate);
}
TDateTime TDateField::Normalize(TDateTime value) const {
    // Keeps whole days only; for example, 45000.75 becomes 45000.
    return std::trunc(value);
}

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftTime);
}
TDateTime TTimeField::Normalize(TDateTime value) const {
    // Keeps the fraction of a day as a positive value: 45000.75 becomes 0.75 and -2.25 becomes
    // 0.25.
    return std::fabs(value - std::trunc(value));
}

// ---- Bytes, blobs, nested -------------------------------------------------------

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}

AnsiString TBinaryField::AsString() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? AnsiString() : VarToStr(v);
}

void TBinaryField::SetAsString(const AnsiString& value) {
    SetValue(Variant(value));
}

Variant TBinaryField::ConvertValue(const Variant& value) const {
    return Variant(VarToStr(value));
}

AnsiString TBinaryField::GetText(bool) const {
    // Shows the class name minus its first character in parentheses, so a class named TBytesField
    // shows "(BytesField)"; null shows empty text.
    return IsNull() ? AnsiString() : "(" + AnsiString(ClassName().substr(1)) + ")";
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftBytes);
    // Fixed byte fields start with a size of 16.
    SetSize(16);
}

// The result is always exactly Size bytes: shorter input is padded with zero bytes and longer
// input is cut. With Size 4, "ab" becomes "ab" plus two zero bytes, and a negative size gives an
// empty string.
Variant TBytesField::ConvertValue(const Variant& value) const {
    AnsiString s = VarToStr(value);
    s.resize(static_cast<std::size_t>(std::max(Size(), 0)), '\0');
    return Variant(std::move(s));
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) {
    SetDataType(ftVarBytes);
}

// Variable-length bytes are only cut to Size and never padded; a size of zero or less keeps every
// byte.
Variant TVarBytesField::ConvertValue(const Variant& value) const {
    AnsiString s = VarToStr(value);
    if (Size() > 0 && static_cast<int>(s.size()) > Size())
        s.resize(static_cast<std::size_t>(Size()));
    return Variant(std::move(s));
}

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBlob);
}

AnsiString TBlobField::AsString() const {
    const Variant& v = GetData();
    return VarIsEmptyOrNull(v) ? AnsiString() : VarToStr(v);
}

void TBlobField::SetAsString(const AnsiString& value) {
    SetValue(Variant(value));
}

Variant TBlobField::ConvertValue(const Variant& value) const {
    return Variant(VarToStr(value));
}

AnsiString TBlobField::GetText(bool) const {
    // Shows only whether the blob holds data: lowercase text when null, uppercase text when not.
    return IsNull() ? "(blob)" : "(BLOB)";
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftMemo);
}

AnsiString TMemoField::GetText(bool displayText) const {
    // Display text shows the marker, while edit text returns the memo's content.
    if (displayText)
        return IsNull() ? "(memo)" : "(MEMO)";
    return AsString();
}

TDataSetField::TDataSetField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftDataSet);
}

TDataSetField::~TDataSetField() = default;

AnsiString TDataSetField::AsString() const {
    // Nested datasets have no scalar text, so both the string and the text form are a fixed
    // marker.
    return "(DataSet)";
}

AnsiString TDataSetField::GetText(bool) const {
    return "(DataSet)";
}

// Any write raises, because DatabaseError never returns.
Variant TDataSetField::ConvertValue(const Variant&) const {
    DatabaseError("Field '" + DisplayName() + "' cannot be modified");
}

// Maps a data type to the field class used for it; ftFixedChar shares TStringField. ftUnknown, or
// any value not listed, gives nullptr.
TClass DefaultFieldClass(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
        return TStringField::StaticClass();
    case ftWideString:
        return TWideStringField::StaticClass();
    case ftSmallint:
        return TSmallintField::StaticClass();
    case ftInteger:
        return TIntegerField::StaticClass();
    case ftWord:
        return TWordField::StaticClass();
    case ftAutoInc:
        return TAutoIncField::StaticClass();
    case ftLargeint:
        return TLargeintField::StaticClass();
    case ftBoolean:
        return TBooleanField::StaticClass();
    case ftFloat:
        return TFloatField::StaticClass();
    case ftCurrency:
        return TCurrencyField::StaticClass();
    case ftBCD:
        return TBCDField::StaticClass();
    case ftDate:
        return TDateField::StaticClass();
    case ftTime:
        return TTimeField::StaticClass();
    case ftDateTime:
        return TDateTimeField::StaticClass();
    case ftBytes:
        return TBytesField::StaticClass();
    case ftVarBytes:
        return TVarBytesField::StaticClass();
    case ftBlob:
        return TBlobField::StaticClass();
    case ftMemo:
        return TMemoField::StaticClass();
    case ftDataSet:
        return TDataSetField::StaticClass();
    case ftUnknown:
        break;
    }
    return nullptr;
}

// ---- TFields --------------------------------------------------------------------

TField* TFields::Fields(int index) const {
    // Raises EListError for an index below 0 or not less than Count.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return list_[static_cast<std::size_t>(index)];
}

// Linear, case-insensitive search where the first match wins; returns nullptr when no field
// matches.
TField* TFields::FindField(std::string_view name) const {
    for (TField* f : list_)
        if (SameText(f->FieldName(), name))
            return f;
    return nullptr;
}

// Same search as FindField, but raises an error naming the dataset when the field is missing.
TField* TFields::FieldByName(std::string_view name) const {
    TField* f = FindField(name);
    if (!f)
        DatabaseError("Field '" + AnsiString(name) + "' not found", dataSet_);
    return f;
}

int TFields::IndexOf(const TField* field) const {
    auto it = std::find(list_.begin(), list_.end(), field);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

// A field already in the list is not added twice.
void TFields::Add(TField* field) {
    if (IndexOf(field) < 0)
        list_.push_back(field);
}

// Removes the first occurrence; an absent field is ignored.
void TFields::Remove(TField* field) {
    auto it = std::find(list_.begin(), list_.end(), field);
    if (it != list_.end())
        list_.erase(it);
}

// An unknown field is ignored. The target is clamped to the range 0 to Count-1 before the move;
// for example, with 4 fields, moving the first one to 10 clamps to 3 and the field ends last.
void TFields::SetFieldIndex(TField* field, int index) {
    int cur = IndexOf(field);
    if (cur < 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    list_.erase(list_.begin() + cur);
    list_.insert(list_.begin() + index, field);
}

// ---- Field definitions ----------------------------------------------------------

TFieldDef::TFieldDef(TCollection* Collection) : TCollectionItem(Collection) {}
TFieldDef::~TFieldDef() = default;

TFieldDefs* TFieldDef::ChildDefs() {
    // Child definitions are created on first access, with this def as their owner; HasChildDefs
    // checks without creating them.
    if (!childDefs_)
        childDefs_ = std::make_unique<TFieldDefs>(this);
    return childDefs_.get();
}

bool TFieldDef::HasChildDefs() const {
    return childDefs_ && childDefs_->Count() > 0;
}

// Creates an instance of FieldClass and copies the definition's settings into it, attaching it to
// the dataset last. If any step throws, the partly built field is destroyed and the exception
// rethrown.
TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataSet) const {
    TClass cls = FieldClass();
    if (!cls)
        DatabaseError("Field '" + name_ + "' is of an unknown type");
    // With an owner, the owner keeps the new field; without one, the released pointer goes to the
    // caller.
    TField* field = owner ? static_cast<TField*>(cls->Create(owner))
                          : static_cast<TField*>(cls->Create().release());
    try {
        if (dataType_ != ftDataSet && dataType_ != ftBCD)
            field->SetSize(size_);
        // A BCD def also sets precision, and the static_cast relies on FieldClass giving a
        // TBCDField for ftBCD; a nested-dataset def copies no size.
        if (dataType_ == ftBCD) {
            field->SetSize(size_);
            static_cast<TBCDField*>(field)->SetPrecision(precision_);
        }
        field->SetDataTypeFromDef(dataType_);
        field->SetFieldName(name_);
        field->SetRequired(required_);
        field->SetReadOnly(readOnly_);
        field->SetVisible(!hidden_);
        field->SetDataSet(dataSet);
    } catch (...) {
        DestroyObject(field);
        throw;
    }
    return field;
}

void TFieldDef::Assign(TPersistent* Source) {
    // Another TFieldDef copies every setting, child definitions are copied in depth or existing
    // ones cleared, and any other source goes to the base Assign.
    auto* src = dynamic_cast<TFieldDef*>(Source);
    if (!src) {
        TCollectionItem::Assign(Source);
        return;
    }
    name_ = src->name_;
    dataType_ = src->dataType_;
    size_ = src->size_;
    precision_ = src->precision_;
    required_ = src->required_;
    readOnly_ = src->readOnly_;
    hidden_ = src->hidden_;
    if (src->HasChildDefs())
        ChildDefs()->Assign(src->childDefs_.get());
    else if (childDefs_)
        childDefs_->Clear();
}

TFieldDefs::TFieldDefs(TPersistent* AOwner) : TOwnedCollection(AOwner, TFieldDef::StaticClass()) {}

TFieldDef* TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
    // Empty and duplicate names, compared case-insensitively, are rejected before a def is
    // created, so a failed call adds nothing.
    if (name.empty())
        DatabaseError("Field name missing");
    if (IndexOf(name) >= 0)
        DatabaseError("Duplicate field name '" + name + "'");
    TFieldDef* def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(type);
    def->SetSize(size);
    def->SetRequired(required);
    return def;
}

int TFieldDefs::IndexOf(std::string_view name) const {
    // Linear, case-insensitive search by name; returns -1 when no def matches.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name))
            return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

TFieldDef* TFieldDefs::FieldDefByName(std::string_view name) const {
    TFieldDef* def = Find(name);
    if (!def)
        DatabaseError("Field '" + AnsiString(name) + "' not found");
    return def;
}

// ---- Published members ----------------------------------------------------------

namespace {
// Registers the TField properties shared by every field class. DataType is read-only, DisplayLabel
// is read through a lambda, and the four event properties are registered without setters.
template <class C> void DescribeField(TClassBuilder<C>& c) {
    c.Property("DataSet", &TField::DataSet, &TField::SetDataSet);
    c.Property("FieldName", &TField::FieldName, &TField::SetFieldName);
    c.Property("FieldKind", &TField::FieldKind, &TField::SetFieldKind);
    c.ReadOnly("DataType", &TField::DataType);
    c.Property("Size", &TField::Size, &TField::SetSize);
    c.Property(
        "DisplayLabel", [](TField& f) { return f.DisplayLabel(); }, &TField::SetDisplayLabel);
    c.Property("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth);
    c.Property("Visible", &TField::Visible, &TField::SetVisible);
    c.Property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly);
    c.Property("Required", &TField::Required, &TField::SetRequired);
    c.Property("Index", &TField::Index, &TField::SetIndex);
    c.Property("EditMask", &TField::EditMask, &TField::SetEditMask);
    c.Property("Alignment", &TField::Alignment, &TField::SetAlignment);
    c.Property("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
    c.Property("KeyFields", &TField::KeyFields, &TField::SetKeyFields);
    c.Property("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields);
    c.Property("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField);
    c.Property("OnChange", &TField::OnChange);
    c.Property("OnValidate", &TField::OnValidate);
    c.Property("OnGetText", &TField::OnGetText);
    c.Property("OnSetText", &TField::OnSetText);
}
} // namespace

// TField registers the shared set through DescribeField; each later registration lists only that
// class's own extra properties, and many list none.
KV_IMPLEMENT_CLASS(TField, [](auto& c) { DescribeField(c); });
KV_IMPLEMENT_CLASS(TStringField, [](auto& c) {
    c.Property("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar);
});
KV_IMPLEMENT_CLASS(TWideStringField);
KV_IMPLEMENT_CLASS(TNumericField, [](auto& c) {
    c.Property("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
    c.Property("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
});
KV_IMPLEMENT_CLASS(TIntegerField, [](auto& c) {
    c.Property("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue);
    c.Property("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue);
});
KV_IMPLEMENT_CLASS(TSmallintField);
KV_IMPLEMENT_CLASS(TWordField);
KV_IMPLEMENT_CLASS(TAutoIncField);
KV_IMPLEMENT_CLASS(TLargeintField);
KV_IMPLEMENT_CLASS(TFloatField, [](auto& c) {
    c.Property("Currency", &TFloatField::Currency, &TFloatField::SetCurrency);
    c.Property("Precision", &TFloatField::Precision, &TFloatField::SetPrecision);
    c.Property("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue);
    c.Property("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue);
});
KV_IMPLEMENT_CLASS(TCurrencyField);
KV_IMPLEMENT_CLASS(TBCDField, [](auto& c) {
    c.Property("Precision", &TBCDField::Precision, &TBCDField::SetPrecision);
});
KV_IMPLEMENT_CLASS(TBooleanField, [](auto& c) {
    c.Property("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
});
KV_IMPLEMENT_CLASS(TDateTimeField, [](auto& c) {
    c.Property("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
});
KV_IMPLEMENT_CLASS(TDateField);
KV_IMPLEMENT_CLASS(TTimeField);
KV_IMPLEMENT_CLASS(TBinaryField);
KV_IMPLEMENT_CLASS(TBytesField);
KV_IMPLEMENT_CLASS(TVarBytesField);
KV_IMPLEMENT_CLASS(TBlobField);
KV_IMPLEMENT_CLASS(TMemoField);
KV_IMPLEMENT_CLASS(TDataSetField);
KV_IMPLEMENT_CLASS(TFieldDef, [](auto& c) {
    c.Property("Name", &TFieldDef::Name, &TFieldDef::SetName);
    c.Property("DataType", &TFieldDef::DataType, &TFieldDef::SetDataType);
    c.Property("Size", &TFieldDef::Size, &TFieldDef::SetSize);
    c.Property("Precision", &TFieldDef::Precision, &TFieldDef::SetPrecision);
    c.Property("Required", &TFieldDef::Required, &TFieldDef::SetRequired);
});
KV_IMPLEMENT_CLASS(TFieldDefs);

} // namespace kv
