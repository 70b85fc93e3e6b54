#pragma once
// The data packet: what a provider serves to a client dataset and what the
// client sends back, as plain value types.
//
//   TDataPacket
//     Fields      field descriptors; an ftDataSet field lists its nested fields
//     Rows        one TPacketRow per row; Values[i] belongs to Fields[i]
//     Properties  packet-level name -> value pairs (PacketPropMore, ...)
//
// Three uses share the one type:
//   - rows served by a provider: every row usUnmodified, no originals, no errors;
//   - a delta (the client's pending changes): rows carry their status
//     (usInserted, usModified, usDeleted; usUnmodified, with its values, for a
//     master row that only carries changed nested rows), modified rows carry their
//     original values and which columns changed, and every row carries the
//     client's RowId so errors can be matched back to it;
//   - an error packet (the resolver's answer to a delta): the delta rows that
//     failed, each with its TUpdateError, under their master rows (which keep their
//     delta status and carry no error when they themselves succeeded), and the
//     applied rows that were stored with other values than they carried: no
//     error, Changed marking the columns the server set, Values as stored and
//     OldValues as sent in those columns, Empty in the others (a row without an
//     error carries originals only for that).
//
// Values per field type (Null for a missing value, in every type; in an inserted
// row of a delta, Empty for a field never set, so the column's default applies):
//   ftString, ftFixedChar, ftMemo        String (code-page bytes)
//   ftWideString                         OleStr
//   ftSmallint / ftWord                  Smallint / Word
//   ftInteger, ftAutoInc / ftLargeint    Integer / Int64
//   ftFloat                              Double
//   ftCurrency, ftBCD                    Currency
//   ftBoolean                            Boolean
//   ftDate, ftTime, ftDateTime           Date
//   ftBytes, ftVarBytes, ftBlob          String holding the bytes
//   ftDataSet                            Empty; the rows are in TPacketRow::Nested
// The packet itself does not enforce these: any variant but a dispatch reference
// travels as it is.
//
// Two external forms, one layout:
//   - the variant form (DataPacketToVariant): nested variant arrays, for code that
//     builds or inspects packets as variants;
//   - the byte form (EncodeDataPacket): exactly the VariantCodec encoding of the
//     variant form, written and read directly without a variant per cell.
// Packets travel in late-bound calls as a String variant holding the byte form
// (see Provider.h).
//
// A client dataset reads the rows it fetches in the packed form (TPacketRowsForm::
// Packed): every row's values go straight into the packet's arena in the form its
// row store keeps (PackedRow.h), and the store takes the rows over as they are. The
// rows of a top level that came as a column block are then only their packed
// values (PackedPlainRows), without a TPacketRow each.
//
// A packet that continues a selection need not repeat the metadata: its Fields
// are empty (Empty in the external forms) and its rows follow the fields of the
// packet that started the selection, which the reader hands to the decoder.
//
// Variant form (every array one-dimensional, 0-based, of varVariant):
//   packet  = [Integer PacketFormat, props, fields, rows]
//   props   = [name1, value1, name2, value2, ...]            names are Strings
//   fields  = [field, ...], or Empty for a packet without metadata
//   field   = [Name, Type, Size, Precision, Attributes, ProviderFlags, nested]
//             nested is a fields array for ftDataSet, else Empty
//   rows    = [row, ...], or with PacketFormatColumns a String holding a column
//             block (PacketColumns.h) for a level without dataset fields whose rows
//             are unmodified, without id, originals or error, and whose columns
//             each hold numbers, dates or Booleans of one type (or Null)
//   row     = [header, cell_0 .. cell_n-1, {RowId}, {changed, old_0 .. old_n-1},
//              {UpdateKind, Message, ErrorCode, PreviousError, Context}]
//             header = status | RowHasId | RowHasOriginals | RowHasError; the
//             braced groups are present when their header bit is set; a cell of an
//             ftDataSet field is that field's rows array; changed is a String bitmap
//             (bit i of byte i / 8 for column i); old cells of ftDataSet fields are Empty.
#include "platform/data/FieldTypes.h"
#include "platform/data/PackedRow.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// --- Metadata ---

struct TFieldDesc {
    AnsiString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;      // bytes for code-page texts and bytes, characters for wide texts
    int Precision = 0; // total digits of ftBCD
    TFieldAttributes Attributes;
    TProviderFlags ProviderFlags;
    std::vector<TFieldDesc> Fields; // the nested fields of an ftDataSet field

    friend bool operator==(const TFieldDesc&, const TFieldDesc&) = default;
};
using TFieldDescs = std::vector<TFieldDesc>;

// Index of the field named `name` (without regard to case), or -1.
int FindFieldDesc(const TFieldDescs& fields, std::string_view name) noexcept;

// --- Rows ---

// Why the resolver refused one row of a delta.
struct TUpdateError {
    TUpdateKind UpdateKind = TUpdateKind::ukModify;
    AnsiString Message;
    int ErrorCode = 0;
    int PreviousError = 0;
    AnsiString Context;

    friend bool operator==(const TUpdateError&, const TUpdateError&) = default;
};

struct TPacketRow;
using TPacketRows = std::vector<TPacketRow>;

// The rows of one ftDataSet field of a row.
struct TNestedRows {
    int Field = 0; // index of the ftDataSet field in the enclosing level's descriptors
    TPacketRows Rows;
};

struct TPacketRow {
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    // The client's identity of the row in a delta (0: none). The resolver copies it
    // into the error packet; it means nothing to the provider.
    std::int64_t RowId = 0;
    // One value per field of the level (Empty for ftDataSet fields); empty when the
    // row was read packed.
    std::vector<Variant> Values;
    // A row read packed: the same values in the packed form, in the arena of the
    // packet it was read with.
    bool IsPacked = false;
    std::string_view Packed;
    // For a modified row: the values as the provider served them (one per field)
    // and which columns the client changed. Empty otherwise. Originals may stop
    // short of the last field: those left out are Empty (a decoded row leaves out
    // the Empty ones after its last other one, one at least).
    std::vector<Variant> OldValues;
    std::vector<bool> Changed;
    // Nested rows per ftDataSet field; a field without an entry has no rows.
    std::vector<TNestedRows> Nested;
    // In an error packet: why this row failed (null for rows that did not fail).
    std::shared_ptr<const TUpdateError> Error;

    // The rows of ftDataSet field `field`, added when missing.
    TPacketRows& Detail(int field);
    // The rows of ftDataSet field `field`, or null when it has none.
    const TPacketRows* FindDetail(int field) const noexcept;

    // The values, unpacked when the row was read packed.
    std::vector<Variant> AllValues() const;
    // The original value of column i: OldValues[i] when the row carries originals
    // (Empty past the ones it holds), else Values[i].
    const Variant& OldValue(std::size_t i) const;
    // Whether column i was changed (false for a row without originals).
    bool IsChanged(std::size_t i) const noexcept { return i < Changed.size() && Changed[i]; }

    // Values compare with their variant type; a missing nested entry equals an
    // entry without rows; errors compare by content.
    friend bool operator==(const TPacketRow& a, const TPacketRow& b);
};

// --- Packet ---

// Packet property: Boolean, true when the provider has rows beyond this packet.
inline constexpr const char* PacketPropMore = "MORE";
// Error packet property: Boolean, true when the resolver rolled back every change
// of the delta (too many errors), so no row of it took effect.
inline constexpr const char* PacketPropRolledBack = "ROLLEDBACK";

// Delta property: String, the client's id of one apply (see Provider.h); the
// same changes sent again carry the same id.
inline constexpr const char* PacketPropApplyId = "APPLYID";

// Identifies the variant form (and the byte form) of a packet and its version:
// PacketFormat for rows as row arrays only, PacketFormatColumns for a packet in
// which a level's rows may come as a column block (PacketColumns.h). A reader
// takes both; the encoder writes PacketFormatColumns only when it wrote a block.
inline constexpr std::int32_t PacketFormat = 0x4B500001;
inline constexpr std::int32_t PacketFormatColumns = 0x4B500002;

// Row header bits of the variant form (besides the status in bits 0-1).
inline constexpr int RowHasId = 0x04;
inline constexpr int RowHasOriginals = 0x08;
inline constexpr int RowHasError = 0x10;

// Nested ftDataSet levels below the top level that a packet may have.
inline constexpr int MaxPacketNesting = 16;
// Rows a packet may carry, nested rows included; a provider with more pages them.
inline constexpr std::size_t MaxPacketRows = 4'000'000;
// Ranges of a field descriptor's Size (bytes or characters) and Precision (digits).
inline constexpr int MaxFieldSize = 1'000'000;
inline constexpr int MaxFieldPrecision = 64;

struct TDataPacket {
    TFieldDescs Fields;
    TPacketRows Rows;
    std::map<AnsiString, Variant> Properties;
    // The bytes of the rows read packed (null when none were).
    std::shared_ptr<const TPackedRows> PackedRows;
    // Rows of the top level as a provider serves them (unmodified, without id,
    // originals, error or nested rows) given by their packed values alone, each in
    // PackedRows' arena: a decoder reading packed gives the rows of a top-level
    // column block so. The level's rows are these, then Rows.
    std::vector<std::string_view> PackedPlainRows;

    // The rows of the top level: PackedPlainRows and Rows.
    std::size_t RowCount() const noexcept { return PackedPlainRows.size() + Rows.size(); }
    // The rows of the top level as packet rows (PackedPlainRows as rows read packed).
    TPacketRows AllRows() const;

    // The property `name`, or Empty.
    Variant Property(const AnsiString& name) const;
    // Number of rows in the packet, nested rows included, whose Error is set.
    std::size_t ErrorCount() const noexcept;

    // Packets compare by content, packed rows by their values.
    friend bool operator==(const TDataPacket& a, const TDataPacket& b);
};

// How a decoder gives the rows' values: as variants (Values), or packed for a
// client dataset's row store (Packed, see above; originals and errors stay as they
// are).
enum class TPacketRowsForm { Variants, Packed };

// --- Conversions ---
// Decoding checks the whole structure: a wrong format id, counts that disagree
// with the metadata or that the bytes left cannot hold, bad status or kind values,
// field sizes or precisions outside 0..MaxFieldSize / 0..MaxFieldPrecision, nesting
// deeper than MaxPacketNesting, more than MaxPacketRows rows, truncated or trailing
// bytes all raise EDatabaseError "Malformed data packet: ..."; the memory it takes
// stays proportional to the input. Encoding a dispatch reference raises EVariantError.

// `rowFields` are the fields the rows of a packet without metadata follow (the
// selection's); a packet with metadata follows its own. Without them such a packet
// can only have rows of no values.
Variant DataPacketToVariant(const TDataPacket& packet);
// Accepts the variant form, or a String variant holding the byte form.
TDataPacket DataPacketFromVariant(const Variant& v);
TDataPacket DataPacketFromVariant(const Variant& v, const TFieldDescs& rowFields,
                                  TPacketRowsForm form = TPacketRowsForm::Variants);

std::string EncodeDataPacket(const TDataPacket& packet);
// Appends the byte form to `out`.
void EncodeDataPacket(const TDataPacket& packet, std::string& out);
void EncodeDataPacket(const TDataPacket& packet, const TFieldDescs& rowFields, std::string& out);
TDataPacket DecodeDataPacket(std::string_view bytes);
TDataPacket DecodeDataPacket(std::string_view bytes, const TFieldDescs& rowFields,
                             TPacketRowsForm form = TPacketRowsForm::Variants);

// Prints a packet for test failures: metadata, then one line per row.
void PrintTo(const TDataPacket& packet, std::ostream* os);

} // namespace kv
