#pragma once
// Routines of the master/detail documents: the rounding codes of totals, the next
// line number, the duplicate-key check over a clone cursor, field definitions
// copied from one dataset to another, and clone cursors.
//
// Rounding codes: -2 truncates towards zero, -1 takes the value unchanged, n from
// 0 up rounds to n decimals as "%10.*f" writes it (exact ties away from zero);
// any other negative code reads 0 and writes nothing.
#include "platform/data/DBClient.h"

#include <cstdint>
#include <vector>

namespace vorx {

// One flag per total of a line: 0 add the line's value, 1 skip the line, 2 add
// the replacement value instead.
using TDynamicRecSumArray = std::vector<std::uint8_t>;
using TDynamicDoubleArray = std::vector<double>;

// The field's value by the rounding code; 0 for null.
double GetRoundedValue(const kv::TField* Field, int Decimals);
// Writes Value by the rounding code through the field writer (as typed text).
void SetRoundedValue(kv::TField* Field, int Decimals, double Value);
// The largest integer of the field over the dataset's rows (other texts count as
// 0) plus one, zero-padded to the field's size; '' for a missing dataset or field.
// Raises EConvertError when the number is wider than the field.
void NextSequenceNo(kv::TDataSet* DataSet, const kv::AnsiString& FieldName, kv::AnsiString& No);
// Whether another row of Clone has the key of Field's current row: the values of
// the "+"-separated FieldNames (Field's own name when empty), each ended by a tab.
bool IsDuplicateKey(kv::TClientDataSet* Clone, kv::TField* Field, const kv::AnsiString& FieldNames);
// Target (created, owned by Owner, when null) gets one field definition per data
// field of Source that is no nested dataset, and its dataset is created; false on
// any failure.
bool CopyFieldDefs(kv::TComponent* Owner, kv::TClientDataSet* Source, kv::TClientDataSet*& Target);
// Clone takes a cursor on Source's data; false on any failure.
bool CloneCursorOf(kv::TClientDataSet* Source, kv::TClientDataSet* Clone);

} // namespace vorx
