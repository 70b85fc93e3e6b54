#pragma once
// Fields and field definitions of datasets.
//
// A field is a component that reads and writes one column of its dataset's
// current record. Its value lives in the dataset; the field holds the column's
// description (name, type, size, label, formats) and its events.
//
// Values are variants of the field's storage type (see DataPacket.h): String for
// code-page texts and bytes, OleStr for wide texts, Smallint/Word/Integer/Int64,
// Double, Currency (currency and BCD), Boolean, Date; Null when the field is empty.
//
// Writing a value (Value, AsString, Text, ...):
//   1. the dataset must be editing or inserting (EDatabaseError
//      "Dataset not in edit or insert mode"); a read-only field raises
//      "Field 'X' cannot be modified";
//   2. the value is converted to the storage type (a text that is no number raises
//      EConvertError "'x' is not a valid integer value for field 'X'"; a string
//      field keeps at most Size bytes, never splitting a double-byte character);
//   3. the value is stored, then OnValidate runs while it is visible to every
//      reader. When OnValidate raises, this field alone gets its previous value
//      back and the exception reaches the writer: writes the handler made to other
//      fields keep their values, and a handler may write its own field;
//   4. calculated fields are refreshed (AutoCalcFields) and OnChange runs.
// A calculated field takes writes in OnCalcFields, and, while its dataset edits or
// inserts, scratch values through the same steps (see DB.h); otherwise it raises
// "Field 'X' cannot be modified", as a lookup field always does.
#include "platform/classes/Classes.h"
#include "platform/data/FieldTypes.h"
#include "platform/rtl/Variants.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kv {

// ftString, ftInteger, ... usable without the enumeration's name, as in the toolkit.
using enum TFieldType;

class TDataSet;
class TField;
class TFieldDefs;

const TTypeInfo* TypeInfoFor(TFieldType*);

KV_ENUM(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate);

KV_EVENT(TFieldNotifyEvent, void(TField* Sender));
// Text: the text to show (DisplayText true) or to edit (false).
KV_EVENT(TFieldGetTextEvent, void(TField* Sender, AnsiString& Text, bool DisplayText));
// Replaces the field's own parse of typed text.
KV_EVENT(TFieldSetTextEvent, void(TField* Sender, const AnsiString& Text));

// Raises EDatabaseError with `message`; with a component, "Name: message".
[[noreturn]] void DatabaseError(const AnsiString& message, const TComponent* component = nullptr);

// ---- TField ---------------------------------------------------------------------

class TField : public TComponent {
    KV_CLASS(TField, TComponent)
public:
    explicit TField(TComponent* AOwner);
    ~TField() override;

    // The dataset the field belongs to (it joins the dataset's Fields). Changing it
    // while the dataset is open raises "Cannot perform this operation on an open dataset".
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* value);

    const AnsiString& FieldName() const { return fieldName_; }
    void SetFieldName(const AnsiString& value);
    TFieldType DataType() const { return dataType_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind value);
    // fkCalculated or fkLookup: values computed per record, not stored.
    bool Calculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkLookup; }
    bool Lookup() const { return fieldKind_ == fkLookup; }
    // Position of the data column the field reads (1-based), 0 for other kinds.
    int FieldNo() const { return fieldNo_; }

    // Bytes for code-page texts and bytes, characters for wide texts, scale for BCD.
    int Size() const { return size_; }
    void SetSize(int value);
    // Bytes a value takes in a record buffer of the toolkit (texts: Size + 1).
    virtual int DataSize() const;

    // The caption; FieldName while none is set.
    AnsiString DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const AnsiString& value) {
        displayLabel_ = value;
        PropertyChanged(true);
    }
    // DisplayLabel, as error messages name the field.
    AnsiString DisplayName() const { return DisplayLabel(); }
    // Characters a grid shows; by default the size for texts, 10 for numbers.
    int DisplayWidth() const;
    void SetDisplayWidth(int value) {
        displayWidth_ = value;
        PropertyChanged(true);
    }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) {
        visible_ = value;
        PropertyChanged(true);
    }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) {
        readOnly_ = value;
        PropertyChanged(true);
    }
    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    // Position in the dataset's Fields.
    int Index() const;
    void SetIndex(int value);
    const AnsiString& EditMask() const { return editMask_; }
    void SetEditMask(const AnsiString& value) {
        editMask_ = value;
        PropertyChanged(false);
    }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value) {
        alignment_ = value;
        PropertyChanged(false);
    }

    // Lookup fields: Value is LookupDataSet.Lookup(LookupKeyFields, values of
    // KeyFields, LookupResultField).
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    void SetLookupDataSet(TDataSet* value);
    const AnsiString& KeyFields() const { return keyFields_; }
    void SetKeyFields(const AnsiString& value) { keyFields_ = value; }
    const AnsiString& LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const AnsiString& value) { lookupKeyFields_ = value; }
    const AnsiString& LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const AnsiString& value) { lookupResultField_ = value; }

    // --- Values ---
    bool IsNull() const;
    void Clear() { SetValue(Null()); }
    // The stored value (Null when empty).
    Variant Value() const;
    void SetValue(const Variant& value);
    Variant AsVariant() const { return Value(); }
    void SetAsVariant(const Variant& value) { SetValue(value); }
    virtual AnsiString AsString() const;
    virtual void SetAsString(const AnsiString& value);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int value);
    virtual std::int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(std::int64_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual Currency AsCurrency() const;
    virtual void SetAsCurrency(Currency value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    WideString AsWideString() const;
    void SetAsWideString(const WideString& value);

    // The edit text (OnGetText with DisplayText false, else the field's own).
    AnsiString Text() const;
    // Typed text: OnSetText when assigned, else the field's own parse.
    void SetText(const AnsiString& value);
    // The text to show (OnGetText with DisplayText true, else DisplayFormat).
    AnsiString DisplayText() const;

    // Not read-only, of a dataset that can be modified, and a data field (or a
    // calculated one while the dataset computes them).
    bool CanModify() const;
    // Asks the control bound to the field to take the focus.
    void FocusControl();
    // Runs OnValidate (the value being written is already stored).
    void Validate();
    // Whether the field holds a large value (blob, memo).
    virtual bool IsBlob() const { return false; }

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // --- Used by datasets ---
    // Where the dataset keeps the value: the data column (0-based) or the slot of a
    // calculated value; -1 while unbound.
    int Slot() const { return slot_; }
    void Bind(int slot, int fieldNo) {
        slot_ = slot;
        fieldNo_ = fieldNo;
    }
    // `value` converted to the storage type (Null stays Null); raises conversion errors.
    virtual Variant ConvertValue(const Variant& value) const;
    void SetDataTypeFromDef(TFieldType type) { dataType_ = type; }
    // Calls OnChange.
    void Change();
    // The dataset is going away: the field forgets it.
    void DataSetDestroyed() {
        dataSet_ = nullptr;
        slot_ = -1;
        fieldNo_ = 0;
    }

protected:
    // The field's own text for display or editing.
    virtual AnsiString GetText(bool displayText) const;
    // The field's own parse of typed text (default: AsString).
    virtual void SetTextValue(const AnsiString& value);
    void SetDataType(TFieldType type) { dataType_ = type; }
    Variant GetData() const;
    void SetData(const Variant& value);
    void SetData(Variant&& value);
    [[noreturn]] void ConvertError(const AnsiString& text, const char* kind) const;
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void RangeError(double value, double minValue, double maxValue) const;
    void PropertyChanged(bool layoutAffected);

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TDataSet* dataSet_ = nullptr;
    AnsiString fieldName_;
    TFieldType dataType_ = ftUnknown;
    TFieldKind fieldKind_ = fkData;
    int size_ = 0;
    int fieldNo_ = 0;
    int slot_ = -1;
    AnsiString displayLabel_;
    int displayWidth_ = 0;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    AnsiString editMask_;
    TAlignment alignment_ = taLeftJustify;
    TDataSet* lookupDataSet_ = nullptr;
    AnsiString keyFields_;
    AnsiString lookupKeyFields_;
    AnsiString lookupResultField_;
};

// ---- Field classes --------------------------------------------------------------

// Code-page text of at most Size bytes (ftString; ftFixedChar pads to Size).
class TStringField : public TField {
    KV_CLASS(TStringField, TField)
public:
    explicit TStringField(TComponent* AOwner);
    int DataSize() const override { return Size() + 1; }
    bool FixedChar() const { return DataType() == ftFixedChar; }
    void SetFixedChar(bool value) { SetDataType(value ? ftFixedChar : ftString); }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    int AsInteger() const override;
    double AsFloat() const override;
    bool AsBoolean() const override;
    TDateTime AsDateTime() const override;
    Variant ConvertValue(const Variant& value) const override;
};

// UTF-16 text of at most Size characters.
class TWideStringField : public TStringField {
    KV_CLASS(TWideStringField, TStringField)
public:
    explicit TWideStringField(TComponent* AOwner);
    int DataSize() const override { return (Size() + 1) * 2; }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Variant ConvertValue(const Variant& value) const override;
};

// Numbers: right-aligned, DisplayFormat / EditFormat pictures (FormatFloat).
class TNumericField : public TField {
    KV_CLASS(TNumericField, TField)
public:
    explicit TNumericField(TComponent* AOwner);
    const AnsiString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const AnsiString& value) {
        displayFormat_ = value;
        PropertyChanged(false);
    }
    const AnsiString& EditFormat() const { return editFormat_; }
    void SetEditFormat(const AnsiString& value) {
        editFormat_ = value;
        PropertyChanged(false);
    }

protected:
    // Typed text: blanks and thousands separators are passed over.
    void SetTextValue(const AnsiString& value) override;
    AnsiString FormatNumber(bool displayText, double value) const;

private:
    AnsiString displayFormat_;
    AnsiString editFormat_;
};

class TIntegerField : public TNumericField {
    KV_CLASS(TIntegerField, TNumericField)
public:
    explicit TIntegerField(TComponent* AOwner);
    int DataSize() const override { return 4; }
    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    int AsInteger() const override;
    double AsFloat() const override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;
    // The storage type's own limits (Integer: the 32-bit range).
    virtual std::int64_t LowLimit() const;
    virtual std::int64_t HighLimit() const;
    virtual Variant MakeValue(std::int64_t value) const { return Variant(static_cast<int>(value)); }

private:
    int minValue_ = 0;
    int maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
    KV_CLASS(TSmallintField, TIntegerField)
public:
    explicit TSmallintField(TComponent* AOwner);
    int DataSize() const override { return 2; }

protected:
    std::int64_t LowLimit() const override { return -32768; }
    std::int64_t HighLimit() const override { return 32767; }
    Variant MakeValue(std::int64_t value) const override {
        return Variant(static_cast<std::int16_t>(value));
    }
};

class TWordField : public TIntegerField {
    KV_CLASS(TWordField, TIntegerField)
public:
    explicit TWordField(TComponent* AOwner);
    int DataSize() const override { return 2; }

protected:
    std::int64_t LowLimit() const override { return 0; }
    std::int64_t HighLimit() const override { return 65535; }
    Variant MakeValue(std::int64_t value) const override {
        return Variant(static_cast<std::uint16_t>(value));
    }
};

class TAutoIncField : public TIntegerField {
    KV_CLASS(TAutoIncField, TIntegerField)
public:
    explicit TAutoIncField(TComponent* AOwner);
};

class TLargeintField : public TNumericField {
    KV_CLASS(TLargeintField, TNumericField)
public:
    explicit TLargeintField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    std::int64_t AsLargeInt() const override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;
};

class TFloatField : public TNumericField {
    KV_CLASS(TFloatField, TNumericField)
public:
    explicit TFloatField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    // Significant digits of the default text (15).
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    // Shown as money when no DisplayFormat is set.
    bool Currency() const { return currency_; }
    void SetCurrency(bool value) { currency_ = value; }
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    double AsFloat() const override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;

private:
    int precision_ = 15;
    bool currency_ = false;
    double minValue_ = 0;
    double maxValue_ = 0;
};

// Money kept as Currency (four decimals).
class TCurrencyField : public TFloatField {
    KV_CLASS(TCurrencyField, TFloatField)
public:
    explicit TCurrencyField(TComponent* AOwner);
    Variant ConvertValue(const Variant& value) const override;
};

// Fixed-point decimal kept as Currency; Size is the scale, Precision the digits.
class TBCDField : public TNumericField {
    KV_CLASS(TBCDField, TNumericField)
public:
    explicit TBCDField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    double AsFloat() const override;
    Currency AsCurrency() const override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;

private:
    int precision_ = 18;
};

class TBooleanField : public TField {
    KV_CLASS(TBooleanField, TField)
public:
    explicit TBooleanField(TComponent* AOwner);
    int DataSize() const override { return 2; }
    // "TrueText;FalseText" (default "True;False").
    const AnsiString& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const AnsiString& value);
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    bool AsBoolean() const override;
    Variant ConvertValue(const Variant& value) const override;

private:
    AnsiString displayValues_ = "True;False";
    AnsiString trueText_ = "True";
    AnsiString falseText_ = "False";
};

// Date and time (ftDateTime); TDateField and TTimeField keep one part.
class TDateTimeField : public TField {
    KV_CLASS(TDateTimeField, TField)
public:
    explicit TDateTimeField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    // FormatDateTime picture of the display text; the default shows DateTimeToStr.
    const AnsiString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const AnsiString& value) {
        displayFormat_ = value;
        PropertyChanged(false);
    }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    TDateTime AsDateTime() const override;
    double AsFloat() const override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;
    virtual TDateTime Normalize(TDateTime value) const { return value; }

private:
    AnsiString displayFormat_;
};

class TDateField : public TDateTimeField {
    KV_CLASS(TDateField, TDateTimeField)
public:
    explicit TDateField(TComponent* AOwner);
    int DataSize() const override { return 4; }

protected:
    TDateTime Normalize(TDateTime value) const override;
};

class TTimeField : public TDateTimeField {
    KV_CLASS(TTimeField, TDateTimeField)
public:
    explicit TTimeField(TComponent* AOwner);
    int DataSize() const override { return 4; }

protected:
    TDateTime Normalize(TDateTime value) const override;
};

// Bytes kept in a String variant.
class TBinaryField : public TField {
    KV_CLASS(TBinaryField, TField)
public:
    explicit TBinaryField(TComponent* AOwner);
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;
};

// Exactly Size bytes (shorter values are padded with zero bytes).
class TBytesField : public TBinaryField {
    KV_CLASS(TBytesField, TBinaryField)
public:
    explicit TBytesField(TComponent* AOwner);
    int DataSize() const override { return Size(); }
    Variant ConvertValue(const Variant& value) const override;
};

// Up to Size bytes.
class TVarBytesField : public TBytesField {
    KV_CLASS(TVarBytesField, TBytesField)
public:
    explicit TVarBytesField(TComponent* AOwner);
    int DataSize() const override { return Size() + 2; }
    Variant ConvertValue(const Variant& value) const override;
};

// Bytes of any length (ftBlob); TMemoField holds code-page text.
class TBlobField : public TField {
    KV_CLASS(TBlobField, TField)
public:
    explicit TBlobField(TComponent* AOwner);
    int DataSize() const override { return 0; }
    bool IsBlob() const override { return true; }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;
};

class TMemoField : public TBlobField {
    KV_CLASS(TMemoField, TBlobField)
public:
    explicit TMemoField(TComponent* AOwner);

protected:
    AnsiString GetText(bool displayText) const override;
};

// A nested dataset: the rows of this column of the current record. Its
// NestedDataSet (a client dataset whose DataSetField is this field) shows them.
class TDataSetField : public TField {
    KV_CLASS(TDataSetField, TField)
public:
    explicit TDataSetField(TComponent* AOwner);
    ~TDataSetField() override;
    int DataSize() const override { return 0; }
    // The dataset showing the nested rows (null while none is attached).
    TDataSet* NestedDataSet() const { return nested_; }
    // Used by the nested dataset when it attaches or detaches itself.
    void SetNestedDataSet(TDataSet* value) { nested_ = value; }
    AnsiString AsString() const override;
    Variant ConvertValue(const Variant& value) const override;

protected:
    AnsiString GetText(bool displayText) const override;

private:
    TDataSet* nested_ = nullptr;
};

// The field class a column of this type gets by default (TStringField for ftString,
// ...); null for ftUnknown.
TClass DefaultFieldClass(TFieldType type);

// ---- The fields of a dataset ----------------------------------------------------

// The ordered list of a dataset's fields (the dataset does not necessarily own them).
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
    int Count() const { return static_cast<int>(list_.size()); }
    // EListError "List index out of bounds (N)".
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    TField* FindField(std::string_view name) const;
    // EDatabaseError "Field 'X' not found".
    TField* FieldByName(std::string_view name) const;
    int IndexOf(const TField* field) const;
    TDataSet* DataSet() const { return dataSet_; }
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

    // Used by TField and TDataSet.
    void Add(TField* field);
    void Remove(TField* field);
    void SetFieldIndex(TField* field, int index);
    void Clear() { list_.clear(); }

private:
    TDataSet* dataSet_;
    std::vector<TField*> list_;
};

// ---- Field definitions ----------------------------------------------------------

// The description of one column: what CreateDataSet builds and what a packet's
// metadata gives.
class TFieldDef : public TCollectionItem {
    KV_CLASS(TFieldDef, TCollectionItem)
public:
    explicit TFieldDef(TCollection* Collection);
    ~TFieldDef() override;

    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& value) { name_ = value; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType value) { dataType_ = value; }
    int Size() const { return size_; }
    void SetSize(int value) { size_ = value; }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Hidden() const { return hidden_; }
    void SetHidden(bool value) { hidden_ = value; }
    // Position among its siblings, 1-based.
    int FieldNo() const { return Index() + 1; }
    // The nested columns of an ftDataSet column.
    TFieldDefs* ChildDefs();
    bool HasChildDefs() const;
    // The default field class of the type.
    TClass FieldClass() const { return DefaultFieldClass(dataType_); }
    // A field of the default class for this column, owned by `owner`, in `dataSet`.
    TField* CreateField(TComponent* owner, TDataSet* dataSet) const;
    AnsiString DisplayName() const override { return name_; }
    void Assign(TPersistent* Source) override;

private:
    AnsiString name_;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    int precision_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
    bool hidden_ = false;
    std::unique_ptr<TFieldDefs> childDefs_;
};

class TFieldDefs : public TOwnedCollection {
    KV_CLASS(TFieldDefs, TOwnedCollection)
public:
    explicit TFieldDefs(TPersistent* AOwner);
    TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
    TFieldDef* operator[](int index) const { return Items(index); }
    TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
    TFieldDef* Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
    int IndexOf(std::string_view name) const;
    TFieldDef* Find(std::string_view name) const; // null when missing
    // EDatabaseError "Field 'X' not found".
    TFieldDef* FieldDefByName(std::string_view name) const;
};

} // namespace kv
